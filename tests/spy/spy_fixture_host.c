/* A host for the spy's tests, linked to the messenger by name. Its output depends on nothing
 * but what its handlers see, so a run under the spy can be compared byte for byte.
 *
 *   spy_fixture_host chain      a send whose handler sends on; posts from the host and from a
 *                               handler; one delayed post; slices until all arrived
 *   spy_fixture_host malformed  a record whose field directory points past its end, sent
 *   spy_fixture_host random     500 records of random bytes, as the fuzzers make them, sent and
 *                               posted
 *   spy_fixture_host unique     sends to two ports named by ZMNAMEGETUNIQUE, after "@1" was
 *                               registered by name
 */
#include <stdio.h>
#include <string.h>

#include "orvane/message.h"
#include "orvane/zmpost.h"

enum { kOuter = 1, kInner = 2, kFromHost = 3, kFromHandler = 4, kLater = 5 };

static PortId gFirst, gSecond;
static NameId gCount;
static int gArrived;

static uint16_t Second(Message* message) {
    printf("second: type %u\n", MessageGetType(message));
    if (MessageGetType(message) == kInner) {
        Message reply;
        MessageInit(&reply);
        MessageSetType(&reply, kFromHandler);
        OVPORTPOST(gFirst, &reply, 0);
    }
    ++gArrived;
    return 1;
}

static uint16_t First(Message* message) {
    printf("first: type %u count %d\n", MessageGetType(message), MessageGetLong(message, gCount));
    if (MessageGetType(message) == kOuter) {
        Message inner;
        MessageInit(&inner);
        MessageSetType(&inner, kInner);
        OVPORTSEND(gSecond, &inner);
    }
    ++gArrived;
    return 1;
}

static uint16_t Witness(Message* message) {
    printf("witness: type %u\n", MessageGetType(message));
    return 1;
}

static int Chain(void) {
    Message message;
    MessageInit(&message);
    MessageSetType(&message, kOuter);
    MessageSetLong(&message, gCount, -7);
    OVPORTSEND(gFirst, &message);
    MessageInit(&message);
    MessageSetType(&message, kFromHost);
    OVPORTPOST(gSecond, &message, 0);
    MessageInit(&message);
    MessageSetType(&message, kLater);
    OVPORTPOST(gSecond, &message, 30);
    /* outer, inner, from host, from handler, later: five handler calls that count */
    while (gArrived < 5) {
        OVPORTTIMESLICE();
    }
    return 0;
}

static int Malformed(void) {
    Message message;
    MessageInit(&message);
    MessageSetType(&message, kOuter);
    MessageSetLong(&message, gCount, 1);
    message.fields[0].offset = 1000; /* past the record */
    message.endOfData = 600;
    printf("send gives %u\n", OVPORTSEND(gFirst, &message));
    return 0;
}

/* Records of arbitrary bytes: directories that point anywhere, lengths past the record. */
static int Random(void) {
    uint32_t state = 12345;
    int handled = 0;
    for (int n = 0; n < 500; ++n) {
        Message message;
        unsigned char* bytes = (unsigned char*)&message;
        for (size_t i = 0; i < sizeof message; ++i) {
            state = state * 1103515245u + 12345u;
            bytes[i] = (unsigned char)(state >> 16);
        }
        if (n % 2 == 0) {
            handled += OVPORTSEND(gSecond, &message);
        } else {
            message.time = 0; /* due now, not at a random time */
            OVPORTPOST(gSecond, &message, 0);
            OVPORTTIMESLICE();
        }
    }
    printf("%d records sent\n", handled);
    return 0;
}

static int Unique(void) {
    ZMNAMEGET("@1");
    const PortId ports[2] = {ZMNAMEGETUNIQUE(), ZMNAMEGETUNIQUE()};
    for (int i = 0; i < 2; ++i) {
        OVPORTATTACH(ports[i], Witness);
        Message message;
        MessageInit(&message);
        MessageSetType(&message, (uint16_t)(kOuter + i));
        OVPORTSEND(ports[i], &message);
    }
    return 0;
}

int main(int argc, char** argv) {
    OVPORTINITIALIZE();
    gFirst = ZMNAMEGET("FirstPort");
    gSecond = ZMNAMEGET("SecondPort");
    gCount = ZMNAMEGET("COUNT");
    OVPORTATTACH(gFirst, First);
    OVPORTATTACH(gFirst, Witness);
    OVPORTATTACH(gSecond, Second);
    const char* mode = argc > 1 ? argv[1] : "chain";
    const int result = strcmp(mode, "malformed") == 0 ? Malformed()
                       : strcmp(mode, "unique") == 0  ? Unique()
                       : strcmp(mode, "random") == 0  ? Random()
                                                      : Chain();
    OVPORTCLOSE();
    return result;
}
