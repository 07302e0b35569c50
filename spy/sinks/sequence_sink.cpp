// The deliveries as the sequence picture needs them: lanes in the order ports were first met,
// and for each delivery kept its label and tooltip, made at once while the names are known.
#include "spy/sinks/sequence_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "apps/orvane/output_file.h"
#include "orvane/sound.h"
#include "spy/sinks/sequence_svg.h"
#include "spy/sinks/svg_text.h"

namespace orvane::spy {
namespace {

constexpr PortId kHost = 0;
constexpr size_t kShortWidth = 2;
constexpr size_t kLongWidth = 4;

std::string_view SoundTypeName(uint16_t type) {
    switch (type) {
        case SOUND_START:
            return "SOUND_START";
        case SOUND_SHUTDOWN:
            return "SOUND_SHUTDOWN";
        case SOUND_STOP:
            return "SOUND_STOP";
        case SOUND_PLAY:
            return "SOUND_PLAY";
        case SOUND_DONE:
            return "SOUND_DONE";
        case SOUND_TICK:
            return "SOUND_TICK";
        case SOUND_SETACTIVE:
            return "SOUND_SETACTIVE";
        case SOUND_STOPALL:
            return "SOUND_STOPALL";
        default:
            return {};
    }
}

std::string Format(const char* format, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The record's bytes from offset as a little-endian number of width bytes; false when they
// would pass the record's end.
bool ValueAt(const Message& record, uint16_t offset, size_t width, uint32_t& value) {
    if (offset + width > kMessageSize) {
        return false;
    }
    uint8_t bytes[kMessageSize];
    std::memcpy(bytes, &record, kMessageSize);
    value = 0;
    for (size_t i = width; i > 0; --i) {
        value = value << 8 | bytes[offset + i - 1];
    }
    return true;
}

class SequenceSink final : public DeliverySink {
  public:
    explicit SequenceSink(std::string path) : path_(std::move(path)) {}

    void Deliver(const Delivery& delivery, const NameBook& names) override {
        if (record_.deliveries == 0) {
            record_.firstMs = delivery.deliveredMs;
        }
        ++record_.deliveries;
        record_.lastMs = delivery.deliveredMs;
        if (record_.arrows.size() >= kSequenceArrows) {
            return;
        }
        SequenceArrow arrow;
        arrow.sequence = delivery.sequence;
        arrow.deliveredMs = delivery.deliveredMs;
        arrow.arrival = delivery.arrival;
        arrow.delayMs = delivery.delayMs;
        arrow.malformed = delivery.malformed;
        arrow.from = Lane(delivery.fromPort, names);
        arrow.to = Lane(delivery.port, names);
        arrow.label = TypeText(delivery.record.type);
        arrow.tip = Tip(delivery, names);
        record_.arrows.push_back(std::move(arrow));
    }

    void Finish(const NameBook& /*names*/) override {
        std::string error;
        OutputFile out;
        const std::string svg = SequenceSvg(record_);
        if (!out.Open(path_, error) ||
            !out.Write(std::span(reinterpret_cast<const uint8_t*>(svg.data()), svg.size()),
                       error) ||
            !out.Commit(error)) {
            std::fprintf(stderr, "orvane: %s: %s\n", path_.c_str(), error.c_str());
        }
    }

  private:
    size_t Lane(PortId port, const NameBook& names) {
        const auto [at, added] = lanes_.try_emplace(port, record_.lanes.size());
        if (added) {
            record_.lanes.push_back(PortText(port, names));
        }
        return at->second;
    }

    static std::string PortText(PortId port, const NameBook& names) {
        if (port == kHost) {
            return "host";
        }
        const std::string_view text = names.Text(port);
        return text.empty() ? "port " + std::to_string(port) : PrintableText(text);
    }

    static std::string TypeText(uint16_t type) {
        const std::string_view name = SoundTypeName(type);
        return name.empty() ? "type " + std::to_string(type) : std::string(name);
    }

    static std::string Tip(const Delivery& d, const NameBook& names) {
        std::ostringstream tip;
        tip << '#' << d.sequence << ' ' << TypeText(d.record.type);
        if (!SoundTypeName(d.record.type).empty()) {
            tip << " (" << d.record.type << ')';
        }
        tip << ", delivered at " << d.deliveredMs << " ms\n";
        switch (d.arrival) {
            case Arrival::kSent:
                tip << "sent";
                break;
            case Arrival::kPosted:
                tip << "posted at " << d.postedMs << " ms";
                break;
            case Arrival::kDelayed:
                tip << "posted at " << d.postedMs << " ms with a delay of " << d.delayMs << " ms";
                break;
        }
        tip << " by " << PortText(d.fromPort, names) << " to " << PortText(d.port, names)
            << ", reached " << d.handlers << (d.handlers == 1 ? " handler" : " handlers") << '\n';
        tip << "time " << d.record.time << " ms, endOfData " << d.record.endOfData;
        if (d.malformed) {
            tip << "\nmalformed: the field directory does not hold together";
        }
        for (const MessageField& field : d.record.fields) {
            if (field.key != 0) {
                tip << '\n' << FieldText(d.record, field, names);
            }
        }
        return tip.str();
    }

    // "KEY = value (kind)", the value read by the field's type as the dissector reads it.
    static std::string FieldText(const Message& record, const MessageField& field,
                                 const NameBook& names) {
        const std::string_view key = names.Text(field.key);
        std::string text = key.empty() ? "field " + std::to_string(field.key) : PrintableText(key);
        const bool isShort = field.type == kFieldTypeShort;
        uint32_t value = 0;
        if (!ValueAt(record, field.offset, isShort ? kShortWidth : kLongWidth, value)) {
            return text + " = (its value would lie past the record)";
        }
        if (isShort) {
            const std::string_view name = names.Text(static_cast<NameId>(value));
            text += " = " + std::to_string(value);
            if (!name.empty()) {
                text += " \"" + PrintableText(name) + "\"";
            }
            return text + " (short)";
        }
        const std::string far = Format("%04" PRIx32 ":%04" PRIx32, value >> 16, value & 0xFFFF);
        if (key == SOUND_FIELD_FILEHANDLE) {
            return text + " = " + far + " (stream)";
        }
        if (key == SOUND_FIELD_FILENAME || key == SOUND_FIELD_MEMORY) {
            return text + " = " + far + " (pointer)";
        }
        if (field.type == kFieldTypeLong) {
            return text + " = " + std::to_string(static_cast<int32_t>(value)) + " (long)";
        }
        return text + " = " + Format("0x%08" PRIx32, value) + " = " + far + " (type " +
               std::to_string(field.type) + ")";
    }

    std::string path_;
    SequenceRecord record_;
    std::unordered_map<PortId, size_t> lanes_;
};

// Whether the folder of path takes a new file.
bool FolderTakesFiles(const std::string& path, std::string& error) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<DeliverySink> MakeSequenceSink(const std::string& path, std::string* error) {
    std::string reason;
    if (!CheckOutputTarget(path, reason) || !FolderTakesFiles(path, reason)) {
        *error = path + ": " + reason;
        return nullptr;
    }
    return std::make_unique<SequenceSink>(path);
}

}  // namespace orvane::spy
