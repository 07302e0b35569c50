// The run's timeline record filled from the service model.
#include "play/timeline_fill.h"

#include <vector>

namespace orvane {
namespace {

// Copies the service model's findings into the record the picture is drawn from, replacing what
// the record held and leaving its other fields alone.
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
    sound.how = heard.how;
    sound.heard = heard.heard;
    return sound;
}

}  // namespace

void FillTimeline(const ServiceModel& model, TimelineRecord& record) {
    // Clearing first lets a record be filled again without doubling its entries; the underruns
    // need no clearing, since the assignment below replaces them whole.
    record.sounds.clear();
    for (const HeardSound& heard : model.sounds()) {
        record.sounds.push_back(SoundOf(heard));
    }
    record.refused.clear();
    for (const RefusedRequest& request : model.refused()) {
        record.refused.push_back(
            {request.at, request.pair, request.alias, request.file, request.reason});
    }
    record.underruns = model.underruns();
}

}  // namespace orvane
