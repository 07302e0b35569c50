// The deliveries as the sequence picture needs them: lanes in the order ports were first met,
// and for each delivery kept its label and tooltip (its trace line), made at once while the
// names are known.
#include "spy/sinks/sequence_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>
#include <unordered_map>

#include "files/output_file.h"
#include "orvane/sound.h"
#include "spy/sinks/line_sink.h"
#include "spy/sinks/sequence_svg.h"
#include "spy/type_names.h"
#include "text/printable_text.h"

namespace orvane::spy {
namespace {

constexpr PortId kHost = 0;

class SequenceSink final : public DeliverySink {
  public:
    SequenceSink(std::string path, bool ticks) : path_(std::move(path)), ticks_(ticks) {}

    void Deliver(const Delivery& delivery, const NameBook& names) override {
        if (record_.deliveries == 0) {
            record_.firstMs = delivery.deliveredMs;
        }
        ++record_.deliveries;
        record_.lastMs = delivery.deliveredMs;
        if (delivery.record.type == SOUND_TICK && !ticks_) {
            ++record_.ticks;
            return;
        }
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
            std::fprintf(stderr, "orvane spy: %s: %s; no sequence picture is drawn\n",
                         path_.c_str(), error.c_str());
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
        return text.empty() ? "port " + std::to_string(port) : Printable(text);
    }

    static std::string TypeText(uint16_t type) {
        const std::string_view name = SoundTypeName(type);
        return name.empty() ? "type " + std::to_string(type) : std::string(name);
    }

    // The delivery's trace line, as orvane spy writes it: when and how it came, the port, the
    // type, every field and its value, the handlers and who sent it.
    static std::string Tip(const Delivery& delivery, const NameBook& names) {
        std::string line;
        AppendTextLine(delivery, names, line);
        while (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        return line;
    }

    std::string path_;
    bool ticks_;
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

std::unique_ptr<DeliverySink> MakeSequenceSink(const std::string& path, std::string* error,
                                               bool ticks) {
    std::string reason;
    if (!CheckOutputTarget(path, reason) || !FolderTakesFiles(path, reason)) {
        *error = path + ": " + reason;
        return nullptr;
    }
    return std::make_unique<SequenceSink>(path, ticks);
}

}  // namespace orvane::spy
