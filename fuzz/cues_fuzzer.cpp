// Fuzz target: the host's cue-file parser. An arbitrary text (and folder) through ParseCues,
// then SortCues and NameUnaliasedSounds, and every line's first token through ParseCueTime.
// Checked: each line gives at most one cue or one error, in file order, with its own line
// number; every cue's values lie in the ranges the grammar allows, offset only from a handle,
// length only from memory or a handle; sorting is by time and stable; afterwards every play
// cue has an alias and given aliases are kept; a parsed time is at most the 32-bit signed
// limit and whole seconds parse to their milliseconds.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "cues/cue_file.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"

namespace {

using orvane::Cue;
using orvane::CueKind;
using orvane::SoundFrom;

constexpr size_t kMaxFolder = 64;
constexpr uint32_t kMsPerSecond = 1000;

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

void CheckCue(const Cue& cue) {
    FUZZ_CHECK(cue.timeMs <= orvane::kCueValueMax);
    if (cue.kind != CueKind::kPlay) {
        return;
    }
    FUZZ_CHECK(cue.pair == 0 || cue.pair == 1);
    FUZZ_CHECK(cue.priority >= 0 && cue.priority <= orvane::kPriorityMax);
    FUZZ_CHECK(cue.loop >= orvane::kLoopMin && cue.loop <= orvane::kLoopMax);
    FUZZ_CHECK(!cue.offset || cue.from == SoundFrom::kHandle);
    FUZZ_CHECK(!cue.length || cue.from != SoundFrom::kFile);
    FUZZ_CHECK(!cue.offset || *cue.offset <= orvane::kCueValueMax);
    FUZZ_CHECK(!cue.length || *cue.length <= orvane::kCueValueMax);
}

// The first blank-separated token of line (no quotes or comments considered).
std::string_view FirstToken(std::string_view line) {
    const size_t start = line.find_first_not_of(" \t\r\v\f");
    if (start == std::string_view::npos) {
        return {};
    }
    const size_t end = line.find_first_of(" \t\r\v\f#\"", start);
    return line.substr(start, end == std::string_view::npos ? end : end - start);
}

void CheckTime(std::string_view token) {
    const std::optional<uint32_t> ms = orvane::ParseCueTime(token);
    FUZZ_CHECK(!ms || *ms <= orvane::kCueValueMax);
    const bool digits =
        !token.empty() && token.size() <= 6 &&
        std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
        FUZZ_CHECK(ms && *ms == std::stoul(std::string(token)) * kMsPerSecond);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const std::string folder = in.Bytes(in.U8() % (kMaxFolder + 1));
    const std::string text = in.Rest();
    const std::vector<std::string_view> lines = Lines(text);

    orvane::CueList list = orvane::ParseCues(text, folder);
    std::set<int> seen;
    int last = 0;
    for (const Cue& cue : list.cues) {
        FUZZ_CHECK(cue.line > last && cue.line <= static_cast<int>(lines.size()));
        last = cue.line;
        FUZZ_CHECK(seen.insert(cue.line).second);
        CheckCue(cue);
    }
    for (const orvane::CueError& error : list.errors) {
        FUZZ_CHECK(error.line >= 1 && error.line <= static_cast<int>(lines.size()));
        FUZZ_CHECK(seen.insert(error.line).second && !error.reason.empty());
    }

    std::vector<Cue> sorted = list.cues;
    orvane::SortCues(sorted);
    for (size_t i = 1; i < sorted.size(); ++i) {
        const Cue& a = sorted[i - 1];
        const Cue& b = sorted[i];
        FUZZ_CHECK(a.timeMs < b.timeMs || (a.timeMs == b.timeMs && a.line < b.line));
    }
    std::vector<Cue> named = sorted;
    orvane::NameUnaliasedSounds(named);
    for (size_t i = 0; i < named.size(); ++i) {
        if (named[i].kind == CueKind::kPlay) {
            FUZZ_CHECK(!named[i].alias.empty());
            FUZZ_CHECK(sorted[i].alias.empty() || named[i].alias == sorted[i].alias);
        }
    }
    for (std::string_view line : lines) {
        CheckTime(FirstToken(line));
    }
    return 0;
}
