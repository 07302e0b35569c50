// "orvane: converting IN: 42%" on a terminal while a long conversion runs (convert, and play
// converting a sound into memory before anything plays): shown once it has run half a second,
// rewritten in place, and cleared when the conversion is over.
#ifndef ORVANE_APPS_CONVERSION_PROGRESS_H
#define ORVANE_APPS_CONVERSION_PROGRESS_H

#include <chrono>
#include <string>

namespace orvane {

class ConversionProgress {
  public:
    // in: the file as the user named it.
    explicit ConversionProgress(const std::string& in);
    ~ConversionProgress();
    ConversionProgress(const ConversionProgress&) = delete;
    ConversionProgress& operator=(const ConversionProgress&) = delete;

    // done: the share converted, in [0, 1].
    void Show(double done);

  private:
    using Clock = std::chrono::steady_clock;
    std::string in_;
    bool shown_;
    bool printed_ = false;
    Clock::time_point start_;
    Clock::time_point last_;
};

}  // namespace orvane

#endif
