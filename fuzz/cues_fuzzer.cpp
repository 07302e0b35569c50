// Fuzz target: the host's cue-file parser. An arbitrary text (and folder) through ParseCues
// into the cue table, then its time order, and every line's first token through ParseCueTime.
// Checked: each line gives at most one cue or one error, in file order, with its own line
// number; every cue's values lie in the ranges the grammar allows, offset only from a handle,
// length only from memory or a handle; the play cues without an alias are numbered 1, 2, ...
// in file order and every play cue's alias reads back as the host's "#N" form exactly when it
// was given none; the order is by time and stable; a parsed time is at most the 32-bit signed
// limit and whole seconds parse to their milliseconds.
#include <algorithm>
#include <cstdint>
#include <optional>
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

    const orvane::CueList list = orvane::ParseCues(text, folder);
    std::set<int> seen;
    int last = 0;
    uint32_t numbered = 0;
    for (const Cue& cue : list.cues) {
        FUZZ_CHECK(cue.line > last && cue.line <= static_cast<int>(lines.size()));
        last = cue.line;
        FUZZ_CHECK(seen.insert(cue.line).second);
        CheckCue(cue);
        if (cue.kind == CueKind::kPlay) {
            FUZZ_CHECK(cue.number == (cue.alias.empty() ? ++numbered : 0));
            FUZZ_CHECK(orvane::NumberedAlias(cue.PlayAlias()) ==
                       (cue.alias.empty() ? std::optional<uint32_t>(cue.number) : std::nullopt));
        }
    }
    for (const orvane::CueError& error : list.errors) {
        FUZZ_CHECK(error.line >= 1 && error.line <= static_cast<int>(lines.size()));
        FUZZ_CHECK(seen.insert(error.line).second && !error.reason.empty());
    }

    const std::vector<uint32_t> order = orvane::TimeOrder(list.cues, 0);
    FUZZ_CHECK(order.size() == list.cues.size());
    bool inOrder = true;
    for (size_t i = 1; i < order.size(); ++i) {
        const Cue a = list.cues[order[i - 1]];
        const Cue b = list.cues[order[i]];
        FUZZ_CHECK(a.timeMs < b.timeMs || (a.timeMs == b.timeMs && a.line < b.line));
        inOrder = inOrder && order[i] == i;
    }
    FUZZ_CHECK(orvane::InTimeOrder(list.cues, 0) == inOrder);
    for (std::string_view line : lines) {
        CheckTime(FirstToken(line));
    }
    return 0;
}
