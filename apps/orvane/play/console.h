// What a run of orvane play prints: event lines on standard output; on standard error warnings,
// errors and, on a terminal, a progress line that is rewritten in place. The progress line is
// taken away before anything else is printed to either stream and drawn again after, so that
// no line is glued onto it. When standard output is not the terminal (piped into a program
// that writes it there, say), what was sent down the pipe reaches the terminal some time later:
// the progress line then waits to be drawn again until the reader has taken it all. Names from
// outside in the lines are shown escaped (printable_text.h).
#ifndef ORVANE_APPS_CONSOLE_H
#define ORVANE_APPS_CONSOLE_H

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace orvane {

class Console {
  public:
    // progress: whether the progress line is shown (standard error is a terminal); events:
    // where the event lines go (standard output, or standard error when standard output
    // carries something else).
    Console(bool progress, std::FILE* events);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // One event line (printf's format, without the newline).
    __attribute__((format(printf, 2, 3))) void Event(const char* format, ...);
    // One line on standard error (printf's format, without the newline).
    __attribute__((format(printf, 2, 3))) void Warning(const char* format, ...);
    // One "orvane: " line on standard error.
    void Error(const std::string& text);
    // Shows text as the progress line (when shown at all).
    void Progress(const std::string& text);
    // Takes the progress line away for good.
    void End();
    bool ShowsProgress() const { return progress_; }

  private:
    __attribute__((format(printf, 3, 0))) void Line(std::FILE* stream, const char* format,
                                                    std::va_list args);
    void Clear();
    void Draw();
    // Whether lines sent to another program may still be on their way to the terminal.
    bool Held();

    const bool progress_;
    std::FILE* const events_;
    const bool eventsElsewhere_;  // event lines reach the terminal through another program
    bool drawn_ = false;
    bool held_ = false;
    std::chrono::steady_clock::time_point heldSince_{};
    std::string line_;
};

// Columns of the terminal on standard error; 80 when it does not say.
int TerminalColumns();

}  // namespace orvane

#endif
