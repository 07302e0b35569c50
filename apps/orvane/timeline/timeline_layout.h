// The timeline picture's geometry, shared by its parts: the margins, the lanes' rows, the
// strips below them and the text sizes, in pixels.
#ifndef ORVANE_APPS_TIMELINE_LAYOUT_H
#define ORVANE_APPS_TIMELINE_LAYOUT_H

namespace orvane::timeline {

constexpr double kLeft = 140;  // room for the lane names, "channel 0 (pair 0)"
constexpr double kRight = 40;  // room for half the last axis label
constexpr double kTop = 40;
constexpr double kRowHeight = 20;  // a lane has two rows, so a sound heard after its channel
constexpr int kRows = 2;           // went to the next one does not hide behind it
constexpr double kLaneHeight = kRows * kRowHeight + 4;
constexpr double kBarHeight = 14;
constexpr double kHeldHeight = 2;
constexpr double kLevelHeight = 40;
constexpr double kQueueHeight = 60;
constexpr double kGap = 16;
constexpr double kMinBarWidth = 3;
constexpr double kFontSize = 12;
constexpr double kLabelFontSize = 11;
constexpr double kMsPerSecond = 1000;

}  // namespace orvane::timeline

#endif
