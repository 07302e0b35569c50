/* The shortest tour of the messenger: names, a port with two handlers, a send, a post with a
 * delay, and the host's loop driving delivery with the time slice. */
#include <stdio.h>
#include <time.h>

#include "orvane/message.h"
#include "orvane/platform/clock.h"
#include "orvane/zmpost.h"

enum { kGreeting = 1, kReminder = 2 };

static NameId gText; /* the field key "TEXT" */
static NameId gPortName;
static int gReminded;

static uint16_t Printer(Message* message) {
    printf("  printer: type %u at %u ms, for port %u, TEXT %s\n", MessageGetType(message),
           message->time, MessageGetShort(message, gPortName),
           ZMNAMEGETSTRING(MessageGetShort(message, gText)));
    return 1;
}

static uint16_t Counter(Message* message) {
    if (MessageGetType(message) == kReminder) {
        gReminded = 1;
    }
    return 1;
}

static void SleepMs(long ms) {
    struct timespec pause = {0, ms * 1000000L};
    nanosleep(&pause, NULL);
}

int main(void) {
    OVPORTINITIALIZE();

    /* Names turn strings into small ids: ports, field keys and values are all names. */
    const PortId port = ZMNAMEGET("HelloPort");
    gText = ZMNAMEGET("TEXT");
    gPortName = ZMNAMEGET("PORTNAME"); /* registered by the library itself: id 1 */
    printf("names: HelloPort=%u TEXT=%u PORTNAME=%u\n", port, gText, gPortName);

    OVPORTATTACH(port, Printer);
    OVPORTATTACH(port, Counter);

    Message message;
    MessageInit(&message);
    MessageSetType(&message, kGreeting);
    MessageSetShort(&message, gText, ZMNAMEGET("hello, ports"));
    printf("send:\n");
    OVPORTSEND(port, &message); /* both handlers run before this returns */

    MessageInit(&message);
    MessageSetType(&message, kReminder);
    MessageSetShort(&message, gText, ZMNAMEGET("posted 200 ms ago"));
    OVPORTPOST(port, &message, 200); /* copied; delivered by a later time slice */
    printf("posted at %u ms; slicing:\n", timeGetTime());

    while (!gReminded) { /* the host's message loop */
        OVPORTTIMESLICE();
        SleepMs(10);
    }

    OVPORTCLOSE();
    return 0;
}
