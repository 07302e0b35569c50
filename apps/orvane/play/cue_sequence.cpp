// Issuing the cues and the sequence of a run of orvane play.
#include "play/cue_sequence.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_set>

#include "play/prepared_sound.h"

namespace orvane {
namespace {

std::string FileName(std::string_view path) {
    return std::filesystem::path(path).filename().string();
}

// The request that plays prepared for cue.
SoundRequest MakeRequest(const Cue& cue, const PreparedSound& prepared) {
    // The request borrows prepared's path and stream by pointer, so prepared must outlive its use.
    SoundRequest request;
    request.alias = cue.PlayAlias();
    request.pair = cue.pair;
    request.priority = cue.priority;
    request.loop = cue.loop;
    request.from = prepared.from;
    request.path = &prepared.path;
    if (prepared.memory) {
        request.memory = *prepared.memory;
    }
    request.stream = prepared.stream.get();
    request.offset = prepared.offset;
    request.length = prepared.length;
    return request;
}

}  // namespace

bool CueSequence::IssueDue(uint32_t now) {
    bool issued = false;
    // A late step catches up: with cues at 100, 100 and 250 ms and now at 120, the first two go
    // out together. The walk stops at the first cue not yet due, so it relies on the cues being
    // sorted by time.
    while (nextCue_ < settings_.cues.size() && settings_.cues.TimeMs(nextCue_) <= now) {
        Issue(settings_.cues[nextCue_++], now);
        issued = true;
    }
    // ContinueSequence stands first because || would skip it whenever a cue had been issued.
    return ContinueSequence(now) || issued;
}

bool CueSequence::SequenceReady() const {
    return nextInSequence_ < settings_.sequence.size() &&
           (!sequenceSound_ || !model_.Holds(*sequenceSound_));
}

std::optional<uint32_t> CueSequence::NextCueMs() const {
    if (nextCue_ < settings_.cues.size()) {
        return settings_.cues.TimeMs(nextCue_);
    }
    return std::nullopt;
}

std::string CueSequence::Playing() const {
    if (sequenceSound_ && model_.Holds(*sequenceSound_)) {
        // nextInSequence_ has already moved past the playing sound, which makes it that sound's
        // place counted from 1: the first of three shows as "1/3".
        return std::to_string(nextInSequence_) + "/" + std::to_string(settings_.sequence.size()) +
               " " + model_.sound(*sequenceSound_).label;
    }
    std::string names;
    for (const size_t sound : model_.OnChannels()) {
        names += (names.empty() ? "" : ", ") + model_.sound(sound).label;
    }
    return names;
}

std::vector<std::pair<uint32_t, uint32_t>> CueSequence::ReleasedUntil(uint32_t end) const {
    std::vector<std::pair<uint32_t, uint32_t>> released = released_;
    if (!released.empty() && !active_) {
        // An open span is stored with its end equal to its start. Just the copy is closed at end,
        // so the call can be repeated with a later time.
        released.back().second = end;
    }
    return released;
}

bool CueSequence::Play(const TimedCue& timed, uint32_t now) {
    const Cue& cue = timed.cue;
    const std::string file = FileName(cue.path);
    const std::string alias = cue.PlayAlias();
    std::string reason;
    // The host goes first: a request it cannot send is reported and never reaches the model, which
    // would otherwise count a sound that was not sent.
    if (!host_.Play(MakeRequest(cue, *timed.sound), reason)) {
        report_.NotSent(now, cue, reason);
        return false;
    }
    // A done line names a command-line sound by its file; a cue's by its alias.
    const std::string& said = cue.line == 0 ? timed.sound->label : alias;
    const auto channel = model_.Play({alias, timed.sound->label, file, said, cue.pair, cue.priority,
                                      cue.loop, timed.sound->dataBytes},
                                     now);
    if (!channel) {
        report_.Refused(now, cue, file);
        return false;
    }
    for (size_t sound : model_.replaced()) {
        report_.Replaced(now, model_.sound(sound).alias, model_.sound(sound).file, alias);
    }
    return true;
}

void CueSequence::Issue(const TimedCue& timed, uint32_t now) {
    const Cue& cue = timed.cue;
    switch (cue.kind) {
        case CueKind::kPlay:
            Play(timed, now);
            break;
        case CueKind::kStop:
            model_.Stop(std::string(cue.alias), now);
            host_.Stop(std::string(cue.alias));
            break;
        case CueKind::kStopAll:
            model_.StopAll(now);
            host_.StopAll();
            break;
        case CueKind::kActive:
            SetActive(cue.active, now);
            break;
    }
}

bool CueSequence::ContinueSequence(uint32_t now) {
    bool issued = false;
    while (SequenceReady()) {
        const TimedCue timed = settings_.sequence[nextInSequence_++];
        // Forgetting the previous sound first means that one which fails leaves nothing to wait
        // for, so the loop goes straight on to the next. Each pass advances nextInSequence_, which
        // bounds the loop.
        sequenceSound_.reset();
        if (Play(timed, now)) {
            sequenceSound_ = model_.LastPlayed();
        }
        issued = true;
    }
    return issued;
}

void CueSequence::SetActive(bool active, uint32_t now) {
    // Only a change touches the spans; the model and the host are told of repeats too. active_
    // starts true, so a release comes before any return and back() has a span to close. A release
    // at 500 ms stores {500, 500}, and a return at 800 ms makes it {500, 800}.
    if (active != active_) {
        if (!active) {
            released_.push_back({now, now});
        } else {
            released_.back().second = now;
        }
    }
    active_ = active;
    model_.SetActive(active);
    host_.SetActive(active);
}

std::optional<uint32_t> ExpectedRunMs(const RunSettings& settings) {
    // An empty value means unknown and sticks: one sound without a known length empties the total.
    // Sequence sounds of 2000 and 3000 ms add up to 5000; a mixed sound of 6000 ms raises that to
    // 6000, and a maxMs of 4000 cuts it to 4000.
    std::optional<uint64_t> sounds = 0;
    const auto length = [&settings](const TimedCue& timed) -> std::optional<uint64_t> {
        if (timed.cue.kind != CueKind::kPlay || timed.cue.line != 0 || timed.cue.loop < 0) {
            return std::nullopt;
        }
        return PlayMs(timed.sound->dataBytes, settings.host.bufferSize, timed.cue.loop);
    };
    for (const TimedCue& timed : settings.sequence) {
        const auto one = length(timed);
        sounds = sounds && one ? std::optional<uint64_t>(*sounds + *one) : std::nullopt;
    }
    for (const TimedCue& timed : settings.cues) {  // --mix: together from time 0
        const auto one = length(timed);
        sounds = sounds && one ? std::optional<uint64_t>(std::max(*sounds, *one)) : std::nullopt;
    }
    std::optional<uint32_t> whole;
    if (sounds && *sounds > 0) {
        whole = static_cast<uint32_t>(std::min<uint64_t>(*sounds, UINT32_MAX));
    }
    if (settings.maxMs != 0) {
        // With no known total, value_or puts the limit in its place, so the limit alone is the
        // answer.
        whole = std::min(whole.value_or(settings.maxMs), settings.maxMs);
    }
    return whole;
}

std::optional<std::string> EndlessBecause(const std::string& cuesPath, const TimedCues& sequence,
                                          const TimedCues& cues) {
    const auto where = [&cuesPath](const Cue& cue) {
        return cue.line == 0 ? std::string("the command line's ")
                             : cuesPath + ":" + std::to_string(cue.line) + ": ";
    };
    // The cues as issued, the sequence first: it starts at time 0.
    const auto backwards = [&](auto visit) {
        for (size_t at = cues.size(); at-- > 0;) {
            if (!visit(cues.CueAt(at))) {
                return;
            }
        }
        for (size_t at = sequence.size(); at-- > 0;) {
            if (!visit(sequence.CueAt(at))) {
                return;
            }
        }
    };
    // From the last cue back: what the cues after each one stop (a stopall stops everything).
    // A numbered sound's alias is its own: only a stop of "#N" names it again.
    std::optional<Cue> first;  // the earliest sound looping for ever that nothing stops
    bool stopAllLater = false;
    std::unordered_set<std::string_view> aliasesLater;
    std::unordered_set<uint32_t> numbersLater;
    backwards([&](const Cue& cue) {
        // This check comes before the cue's own alias is recorded below; otherwise a looping sound
        // would count as replaced by itself.
        const bool named =
            cue.number != 0 ? numbersLater.contains(cue.number) : aliasesLater.contains(cue.alias);
        if (cue.kind == CueKind::kPlay && cue.loop == -1 && !stopAllLater && !named) {
            // Overwritten at each earlier match, so the walk ends with the earliest one.
            first = cue;
        }
        stopAllLater = stopAllLater || cue.kind == CueKind::kStopAll;
        if (cue.kind == CueKind::kStop) {
            // A stop of "#3" is recorded here as number 3 and below as plain text, since numbered
            // sounds are looked up by number and the others by alias.
            if (const auto number = NumberedAlias(cue.alias)) {
                numbersLater.insert(*number);
            }
        }
        if ((cue.kind == CueKind::kPlay && cue.number == 0) || cue.kind == CueKind::kStop) {
            aliasesLater.insert(cue.alias);
        }
        return true;
    });
    if (first) {
        return where(*first) + first->PlayAlias() + " (" + std::string(first->path) +
               ") loops for ever and no later cue stops it";
    }
    std::optional<std::string> released;
    backwards([&](const Cue& cue) {
        // Walking backwards, the first active cue met is the last one issued, and it alone
        // decides: active 0 followed by active 1 gives no reason.
        if (cue.kind != CueKind::kActive) {
            return true;
        }
        if (!cue.active) {
            released = where(cue) +
                       "active 0 releases the device for good, and the sounds it holds never end";
        }
        return false;
    });
    return released;
}

}  // namespace orvane
