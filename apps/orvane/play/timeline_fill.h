// The run's timeline record filled from the service model: each sound the service took, each
// refused request and each underrun, as the picture draws them.
#ifndef ORVANE_APPS_TIMELINE_FILL_H
#define ORVANE_APPS_TIMELINE_FILL_H

#include "play/service_model.h"
#include "timeline/timeline_record.h"

namespace orvane {

// Sets record's sounds, refused requests and underruns from the model, after its Finish.
void FillTimeline(const ServiceModel& model, TimelineRecord& record);

}  // namespace orvane

#endif
