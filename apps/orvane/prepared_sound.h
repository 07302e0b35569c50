// A play cue's sound, loaded and checked the way the service will read it, before anything
// plays: the service itself drops what it cannot play without a word.
#ifndef ORVANE_APPS_PREPARED_SOUND_H
#define ORVANE_APPS_PREPARED_SOUND_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cue_file.h"
#include "sound_host.h"

namespace orvane {

struct StreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};

struct PreparedSound {
    std::string path;
    std::string label;            // the bar's name: the alias given, else the file name
    std::vector<uint8_t> memory;  // from=memory: the whole file
    std::unique_ptr<std::FILE, StreamCloser> stream;  // from=handle
    uint32_t offset = 0;
    uint32_t length = 0;
    uint64_t dataBytes = 0;  // samples in one pass
};

// Loads and checks cue's sound; null with reason set when the service would not play it.
std::unique_ptr<PreparedSound> PrepareSound(const Cue& cue, std::string& reason);

// The request that plays prepared for cue.
SoundRequest MakeRequest(const Cue& cue, const PreparedSound& prepared);

}  // namespace orvane

#endif
