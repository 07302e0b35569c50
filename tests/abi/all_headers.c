/* Every public header compiles as C, together. */
#include "orvane/message.h"
#include "orvane/objectcell.h"
#include "orvane/platform.h"
#include "orvane/zmpost.h"

int AllPublicHeadersAreC(void) {
    return (int)sizeof(Message) + (int)sizeof(ObjectCell);
}
