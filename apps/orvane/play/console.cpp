// The run's console: event lines, warnings and the progress line kept apart.
#include "play/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "cli/commands.h"
#include "text/printable_text.h"

namespace orvane {
namespace {

// The least time a program reading the event lines is given to write them out before the
// progress line comes back.
constexpr auto kHoldAfterEvent = std::chrono::milliseconds(50);
constexpr int kDefaultColumns = 80;

// Whether bytes written to stream still wait in its pipe for the reader.
bool PipeHoldsBytes(std::FILE* stream) {
    int waiting = 0;
    // A failed ioctl counts as an empty pipe, so a stream that cannot answer holds the progress
    // line back for the fixed span only.
    return ioctl(fileno(stream), FIONREAD, &waiting) == 0 && waiting > 0;
}

}  // namespace

// Event lines on standard error share the stream with the progress line, so they never count as
// going elsewhere, even when it is redirected.
Console::Console(bool progress, std::FILE* events)
    : progress_(progress),
      events_(events),
      eventsElsewhere_(events != stderr && isatty(fileno(events)) == 0) {}

Console::~Console() {
    End();
}

void Console::Event(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Line(events_, format, args);
    va_end(args);
}

void Console::Warning(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Line(stderr, format, args);
    va_end(args);
}

void Console::Error(const std::string& text) {
    Clear();
    Refuse(text);
    Draw();
}

void Console::Progress(const std::string& text) {
    if (!progress_) {
        return;
    }
    line_ = text;
    Draw();
}

void Console::End() {
    Clear();
    line_.clear();
}

void Console::Line(std::FILE* stream, const char* format, std::va_list args) {
    // Measuring uses up a va_list, so the first pass runs on a copy and args stays fresh for the
    // second. A format that fails gives a negative length and prints an empty line.
    std::va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    Clear();
    std::fprintf(stream, "%s\n", Printable(text).c_str());
    std::fflush(stream);
    if (stream == events_ && eventsElsewhere_) {
        held_ = true;
        heldSince_ = std::chrono::steady_clock::now();
    }
    Draw();
}

void Console::Clear() {
    if (drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        drawn_ = false;
    }
}

bool Console::Held() {
    // Both conditions matter: a reader may have emptied the pipe without having written yet. An
    // event read after 10 ms holds the line until 50 ms; one still unread then holds it until it
    // is read. Nothing wakes the line: the next Draw brings it back.
    if (held_ && (std::chrono::steady_clock::now() - heldSince_ < kHoldAfterEvent ||
                  PipeHoldsBytes(events_))) {
        return true;
    }
    held_ = false;
    return false;
}

void Console::Draw() {
    if (!progress_ || line_.empty() || Held()) {
        return;
    }
    // Erasing after the text, not before, removes the tail of a longer earlier line without
    // blanking the line first.
    std::fprintf(stderr, "\r%s\033[K", line_.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

int TerminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kDefaultColumns;
}

}  // namespace orvane
