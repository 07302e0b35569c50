// libzmpost.so loaded by name: every export resolves, and unloading runs the exit handler so
// that a second load starts fresh.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export_names.h"
#include "orvane/message.h"

namespace {

using NameGet = NameId (*)(const char*);
using NoArgs = uint16_t (*)();
using Attach = uint16_t (*)(PortId, uint16_t (*)(Message*));
using Post = uint16_t (*)(PortId, Message*, uint32_t);

uint16_t Ignore(Message*) {
    return 1;
}

TEST(ZmpostDlopen, ExportsResolveAndAReloadStartsFresh) {
    for (int round = 0; round < 2; ++round) {
        void* library = dlopen(ZMPOST_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        const std::vector<std::string> names = orvane_testing::ExportNames(ZMPOST_EXPORTS);
        ASSERT_FALSE(names.empty());
        for (const std::string& name : names) {
            EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
        }
        EXPECT_EQ(dlsym(library, "MessageInit"), nullptr);  // the accessors stay inside

        auto get = reinterpret_cast<NameGet>(dlsym(library, "ZMNAMEGET"));
        EXPECT_EQ(get("PORTNAME"), 1) << "round " << round;
        EXPECT_EQ(get(("Round" + std::to_string(round)).c_str()), 2) << "round " << round;
        reinterpret_cast<NoArgs>(dlsym(library, "OVPORTINITIALIZE"))();
        // Left for the exit handler: after dlclose nothing may stay allocated (LeakSanitizer).
        reinterpret_cast<Attach>(dlsym(library, "OVPORTATTACH"))(9, Ignore);
        Message message;
        MessageInit(&message);
        reinterpret_cast<Post>(dlsym(library, "OVPORTPOST"))(9, &message, 0);
        reinterpret_cast<Post>(dlsym(library, "OVPORTPOST"))(9, &message, 60000);
        EXPECT_EQ(dlclose(library), 0);
    }
}

}  // namespace
