#include "spy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "orvane/sound.h"
#include "record_check.h"
#include "sinks/line_sink.h"
#include "sinks/pcap_sink.h"
#include "sinks/sequence_sink.h"

namespace orvane::spy {
namespace {

constexpr const char* kPortNameText = "PORTNAME";

// A problem the spy meets in the host: one line on standard error, and the host goes on.
void Warn(const std::string& text) {
    const std::string line = "orvane spy: " + text + "\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

Spy::Spy(const SpySettings& settings, const RealCalls& calls)
    : calls_(calls), tracker_(*this, filter_) {
    for (const std::string& port : settings.ports) {
        filter_.AddPort(port);
    }
    for (const uint16_t type : settings.types) {
        filter_.AddType(type);
    }
    for (const std::string& word : settings.badTypes) {
        Warn("'" + word + "' names no message type; ignored");
    }
    OpenSinks(settings);
}

// The sinks asked for. One that cannot be opened is reported and left out; the host runs on.
void Spy::OpenSinks(const SpySettings& settings) {
    if (settings.lines) {
        OpenLineSink(settings);
    }
    std::string error;
    if (!settings.pcap.empty()) {
        if (auto sink = MakePcapSink(settings.pcap, &error)) {
            sinks_.push_back(std::move(sink));
        } else {
            Warn(error + "; no capture is written");
        }
    }
    if (!settings.sequence.empty()) {
        if (auto sink = MakeSequenceSink(settings.sequence, &error, settings.ticks)) {
            sinks_.push_back(std::move(sink));
        } else {
            Warn(error + "; no sequence picture is drawn");
        }
    }
}

// The lines go to standard error or are appended to the output file (`orvane spy` empties it
// first, so that every process of a run that loads the spy adds to one trace).
void Spy::OpenLineSink(const SpySettings& settings) {
    int fd = STDERR_FILENO;
    if (!settings.output.empty()) {
        fd = open(settings.output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0) {
            Warn(settings.output + ": " + std::strerror(errno) + "; no trace is written");
            return;
        }
    }
    LineOptions options;
    options.format = settings.json ? LineFormat::kJson : LineFormat::kText;
    options.ticks = settings.ticks;
    sinks_.push_back(MakeLineSink(fd, options));
}

void Spy::NameRegistered(NameId id, const char* text) {
    if (text == nullptr || !names_.Learn(id, text)) {
        return;
    }
    filter_.NameLearned(id, text);
    if (soundPort_ == 0 && std::strcmp(text, SOUND_PORT_NAME) == 0) {
        soundPort_ = id;
    }
    if (portNameField_ == 0 && std::strcmp(text, kPortNameText) == 0) {
        portNameField_ = id;
    }
}

void Spy::FreshNameRegistered(NameId id) {
    if (id == 0) {
        return;
    }
    const std::string text =
        freshNames_.Next([this](std::string_view name) { return names_.Registered(name); });
    if (!text.empty()) {
        NameRegistered(id, text.c_str());
    }
}

void Spy::Deliver(Delivery& delivery) {
    if (finished_) {
        return;
    }
    PortNameField();  // so that every record's stamp is named
    delivery.malformed = IsMalformed(delivery.record);
    for (const std::unique_ptr<DeliverySink>& sink : sinks_) {
        sink->Deliver(delivery, names_);
    }
}

void Spy::Finish() {
    if (finished_) {
        return;
    }
    tracker_.EndAll();
    finished_ = true;
    for (const std::unique_ptr<DeliverySink>& sink : sinks_) {
        sink->Finish(names_);
    }
}

uint32_t Spy::Now() {
    return calls_.now != nullptr ? calls_.now() : 0;
}

// The messenger registers PORTNAME itself when it starts, with no call the spy sees; asking for
// it again returns its id and changes nothing.
NameId Spy::PortNameField() {
    if (portNameField_ == 0 && calls_.nameGet != nullptr) {
        NameRegistered(calls_.nameGet(kPortNameText), kPortNameText);
    }
    return portNameField_;
}

}  // namespace orvane::spy
