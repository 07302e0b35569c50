// The run's timeline record filled from the service model.
#include "play/timeline_fill.h"

#include <vector>

namespace orvane {
namespace {

timeline::Ending EndingOf(Outcome how) {
    switch (how) {
        case Outcome::kEnded:
            return timeline::Ending::kEnded;
        case Outcome::kReplaced:
            return timeline::Ending::kReplaced;
        case Outcome::kStopped:
            return timeline::Ending::kStopped;
        case Outcome::kPlaying:
            break;
    }
    return timeline::Ending::kPlaying;
}

timeline::Span SpanOf(const Span& span) {
    return {span.from, span.to};
}

timeline::Sound SoundOf(const HeardSound& heard) {
    timeline::Sound sound;
    sound.alias = heard.request.alias;
    sound.label = heard.request.label;
    sound.file = heard.request.file;
    sound.channel = heard.channel;
    sound.priority = heard.request.priority;
    sound.loop = heard.request.loop;
    sound.heldFrom = heard.heldFrom;
    sound.heldTo = heard.heldTo;
    sound.how = EndingOf(heard.how);
    sound.heard.reserve(heard.heard.size());
    for (const Span& span : heard.heard) {
        sound.heard.push_back(SpanOf(span));
    }
    return sound;
}

}  // namespace

void FillTimeline(const ServiceModel& model, TimelineRecord& record) {
    record.sounds.clear();
    for (const HeardSound& heard : model.sounds()) {
        record.sounds.push_back(SoundOf(heard));
    }
    record.refused.clear();
    for (const RefusedRequest& request : model.refused()) {
        record.refused.push_back(
            {request.at, request.pair, request.alias, request.file, request.reason});
    }
    record.underruns.clear();
    for (const Underrun& underrun : model.underruns()) {
        record.underruns.push_back({SpanOf(underrun.gap), underrun.sound});
    }
}

}  // namespace orvane
