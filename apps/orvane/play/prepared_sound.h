// A play cue's sound, checked the way the service will read it before anything plays (the
// service itself drops what it cannot play without a word), then loaded: a sound in the
// device format goes to the service as the cue asks, reading nothing but its chunk headers
// unless it goes from memory; any other sound libsndfile reads is converted into memory.
#ifndef ORVANE_APPS_PREPARED_SOUND_H
#define ORVANE_APPS_PREPARED_SOUND_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "codec/codec.h"
#include "cues/cue_file.h"
#include "play/sound_host.h"

namespace orvane {

struct StreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};

using SoundImage = std::shared_ptr<const std::vector<uint8_t>>;

struct PreparedSound {
    std::string path;                   // where it is read from
    std::string name;                   // the path as the cue gave it, for lines shown
    std::string label;                  // the bar's name: the alias given, else the file name
    SoundFrom from = SoundFrom::kFile;  // as posted: a converted sound goes from memory
    SoundImage memory;                  // kMemory, once loaded: the image the block holds
    std::unique_ptr<std::FILE, StreamCloser> stream;  // kHandle
    uint32_t offset = 0;
    uint32_t length = 0;                        // kMemory, kHandle: the image's bytes
    uint64_t dataBytes = 0;                     // samples in one pass
    std::optional<codec::AudioInfo> converted;  // set when the host converts the file
    bool cut = false;  // converted: only the first dataBytes samples are held, all the run plays
};

// What makes two play cues' prepared sounds the same: the file and the bar's name (the alias
// given, else none) as their table names them, whether it is the command line's (a
// command-line "-" is standard input, a cue file's "-" a file of that name) and how it goes to
// the service.
using SoundKey = std::tuple<uint32_t, bool, SoundFrom, int64_t, int64_t>;
SoundKey KeyOf(const Cue& cue);

// The prepared sounds of a run, one for each cue that plays. Cues that name the same sound in
// the same way share one, so that a file is checked and held once however many cues play it; a
// handle is each cue's own, as the service reads it. A cue's sound is found by what names it,
// so that nothing is kept per cue but for handles.
class PreparedSounds {
  public:
    // sound plays the cue at index, and every later cue with the same key unless it is a handle.
    void Add(size_t index, const Cue& cue, std::unique_ptr<PreparedSound> sound);
    // The sound of cue, at index in its table; null when it plays none.
    const PreparedSound* For(size_t index, const Cue& cue) const;

    size_t size() const { return owned_.size(); }
    PreparedSound& operator[](size_t at) const { return *owned_[at]; }
    // The cue that the sound at was added for, the first to play it.
    size_t FirstCue(size_t at) const { return firstCue_[at]; }

  private:
    std::vector<std::unique_ptr<PreparedSound>> owned_;
    std::vector<size_t> firstCue_;
    std::map<SoundKey, size_t> shared_;           // in owned_
    std::unordered_map<size_t, size_t> handles_;  // by cue index, in owned_
};

// Checks cue's sound, reading its chunk headers only; null with reason set when the service
// would not play it as asked and the host cannot convert it. Nothing is converted yet; a sound
// to convert will hold at most its first playable samples (all the run can play of it).
std::unique_ptr<PreparedSound> PrepareSound(const Cue& cue, uint64_t playable, std::string& reason);

// The bytes prepared sounds take in memory once loaded, each image counted once however many
// cues name it, as SoundLoader reads them.
uint64_t MemoryHeld(const std::vector<const PreparedSound*>& sounds);

// Reads into memory what prepared sounds need there, each file once however many cues name it.
class SoundLoader {
  public:
    // Reads a kMemory sound's image, or converts the file; nothing for the other kinds. False
    // with reason set when the file cannot be read or converted. converted is set when this
    // call converted the file (not when an earlier one had).
    bool Load(PreparedSound& sound, bool& converted, std::string& reason);

  private:
    bool LoadImage(PreparedSound& sound, bool& converted, std::string& reason);

    std::map<std::pair<std::string, int64_t>, SoundImage> images_;  // by path and length
};

// What a converted sound was, for the verbose line: "FLAC, 2 channels, 44100 Hz".
std::string DescribeConverted(const codec::AudioInfo& info);

}  // namespace orvane

#endif
