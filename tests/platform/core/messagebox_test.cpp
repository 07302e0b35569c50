// MessageBox's default line on standard error, a host's own handler, bounded wsprintf.
#include <gtest/gtest.h>

#include <string>

#include "orvane/platform/messagebox.h"

namespace {

// Records what a replaced message box handler receives, so a test can check the text, caption and
// type passed on. The handler setting outlives a single call, so the test that installs Capture
// also puts the default back.
std::string gShown;

int Capture(HWND, const char* text, const char* caption, UINT type) {
    gShown = std::string(caption) + "|" + text + "|" + std::to_string(type);
    // Differs from IDOK, so the answer must come from this handler.
    return 7;
}

}  // namespace

TEST(MessageBox, DefaultWritesOneLineAndAnswersOk) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "Failed", "Caption", MB_OK), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Caption: Failed\n");
}

TEST(MessageBox, AHostHandlerReplacesTheDefault) {
    PlatformSetMessageBoxHandler(Capture);
    EXPECT_EQ(MessageBox(nullptr, "text", "cap", MB_OK), 7);
    EXPECT_EQ(gShown, "cap|text|0");
    // Null brings back the default handler.
    PlatformSetMessageBoxHandler(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_OK), IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "y: x\n");
}

TEST(Wsprintf, CutsToTheBuffer) {
    char buffer[8];
    EXPECT_EQ(wsprintf(buffer, sizeof buffer, "%s-%d", "ab", 12), 5);
    EXPECT_STREQ(buffer, "ab-12");
    // The result counts the characters written, 7 beside the terminator, and not the 10 the full
    // text needs.
    EXPECT_EQ(wsprintf(buffer, sizeof buffer, "%s", "0123456789"), 7);
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_EQ(wsprintf(buffer, 0, "%s", "x"), 0);
}
