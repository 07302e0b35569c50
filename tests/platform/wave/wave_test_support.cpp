// Helpers for the wave output tests.
#include "wave_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace wavetest {

// Builds what the wave output tests share: the accepted format, patterned sample buffers with
// filled-in headers, a window for device messages, and readers for the message queue, a written
// file and the process's memory map. A test hands headers from a Buffers to the device, then
// compares Joined or data with what was played. The headers point into the sample vectors, so a
// Buffers must outlive its queued headers.
PCMWAVEFORMAT FixedFormat() {
    PCMWAVEFORMAT format{};
    format.wf.wFormatTag = WAVE_FORMAT_PCM;
    format.wf.nChannels = 1;
    format.wf.nSamplesPerSec = 11025;
    format.wf.nAvgBytesPerSec = 11025;
    format.wf.nBlockAlign = 1;
    format.wBitsPerSample = 8;
    return format;
}

Buffers::Buffers(size_t count, DWORD bytes) : data_(count), headers_(count) {
    for (size_t i = 0; i < count; ++i) {
        data_[i].resize(bytes);
        for (DWORD j = 0; j < bytes; ++j) {
            // The step of 37 per buffer makes swapped buffers visible: buffer 0 starts 1, 2, 3 and
            // buffer 1 starts 38, 39, 40.
            data_[i][j] = static_cast<BYTE>(1 + (i * 37 + j) % 100);  // 1..100, never 127
        }
        headers_[i] = WAVEHDR{};
        headers_[i].lpData = reinterpret_cast<char*>(data_[i].data());
        headers_[i].dwBufferLength = bytes;
        headers_[i].dwUser = i;
    }
}

std::vector<BYTE> Buffers::Joined(size_t first, size_t last) const {
    std::vector<BYTE> joined;
    for (size_t i = first; i < last; ++i) {
        joined.insert(joined.end(), data_[i].begin(), data_[i].end());
    }
    return joined;
}

namespace {

BOOL Ignore(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

const DialogResource kCallbackDialog = {1,          WS_POPUP, 0,       0,       10, 10,
                                        "callback", 0,        nullptr, nullptr, 0};

}  // namespace

HWND MakeCallbackWindow() {
    HINSTANCE module = GetModuleHandle("WAVETEST");
    // Registers the module only when the lookup finds none, so a later call in the same process
    // reuses it.
    if (module == nullptr) {
        module = PlatformRegisterModule("WAVETEST", &kCallbackDialog, 1);
    }
    return CreateDialog(module, MAKEINTRESOURCE(1), nullptr, Ignore);
}

std::vector<MSG> Take(UINT message) {
    std::vector<MSG> taken;
    MSG msg;
    while (PeekMessage(&msg, nullptr, message, message, PM_REMOVE)) {
        taken.push_back(msg);
    }
    return taken;
}

std::vector<BYTE> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Little32(const std::vector<BYTE>& bytes, size_t at) {
    // The caller must keep at + 3 inside the vector. The top byte is widened before its shift
    // because 128 << 24 does not fit in an int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<uint32_t>(bytes[at + 3]) << 24;
}

std::string TestFile(const char* suffix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name() + suffix;
}

bool LibraryLoaded(const char* name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace wavetest
