// Fuzz target: the name service. A fresh NameService per input (with "PORTNAME" as id 1, as
// the library has it), then texts of 0 to 3000 bytes through every name operation, checked
// against a small model: a text keeps its first id, a new text gets total + 1 (or the forced
// id), the text of an id is one of the texts holding it, cut to 127 bytes, texts longer than
// the pool's chunk are refused, fresh names follow "@0", "@1", ... skipping taken ones.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/opcodes.h"
#include "names/name_service.h"
#include "names/name_service_probe.h"

namespace {

using fuzz::NamesOp;

constexpr int kMaxOperations = 512;
constexpr uint32_t kMaxText = 3000;
constexpr size_t kLongestName = 2048;  // a text must fit in one pool chunk
constexpr size_t kLongestResult = 127;
constexpr uint32_t kFreshNumbers = 0xFFFA;  // numbers per leading character of a fresh name
constexpr uint16_t kFreshLetters = 26;

class Model {
  public:
    // The id the service must give for text when registering it with id if new; 0 for a
    // refused text, which changes nothing.
    NameId Register(const std::string& text, NameId id) {
        if (auto found = ids_.find(text); found != ids_.end()) {
            return found->second;
        }
        if (text.size() > kLongestName) {
            return 0;
        }
        ids_.emplace(text, id);
        holders_[id].push_back(text);
        return id;
    }
    NameId NextId() const { return static_cast<NameId>(ids_.size() + 1); }
    const NameId* Find(const std::string& text) const {
        auto found = ids_.find(text);
        return found == ids_.end() ? nullptr : &found->second;
    }
    const std::vector<std::string>* Holders(NameId id) const {
        auto found = holders_.find(id);
        return found == holders_.end() ? nullptr : &found->second;
    }
    size_t Size() const { return ids_.size(); }
    const std::unordered_map<std::string, NameId>& All() const { return ids_; }

    // The next fresh name the service must hand out: its text and the result.
    NameId Unique() {
        while (letter_ < kFreshLetters) {
            char candidate[16];
            std::snprintf(candidate, sizeof candidate, "%c%x", 0x40 + letter_, number_);
            const NameId* taken = Find(candidate);
            if (taken == nullptr) {
                return Register(candidate, NextId());
            }
            if (*taken == 0) {
                return 0;
            }
            if (++number_ == kFreshNumbers) {
                number_ = 0;
                ++letter_;
            }
        }
        return 0;
    }

  private:
    std::unordered_map<std::string, NameId> ids_;
    std::map<NameId, std::vector<std::string>> holders_;
    uint16_t letter_ = 0;
    uint32_t number_ = 0;
};

struct Run {
    zm::NameService service;
    Model model;
    std::vector<std::string> texts;  // texts used so far, for reuse
    bool dumped = false;
};

// A text: one used before, or a new one from the input (up to its first NUL, as a C string).
std::string Text(fuzz::Input& in, Run& run) {
    const uint8_t pick = in.U8();
    if (pick < 0x60 && !run.texts.empty()) {
        return run.texts[pick % run.texts.size()];
    }
    std::string bytes = in.Bytes(in.Below(kMaxText + 1));
    std::string text(bytes.c_str());
    if (run.texts.size() < 64) {
        run.texts.push_back(text);
    }
    return text;
}

void CheckString(Run& run, NameId id) {
    const std::string result = run.service.GetString(id);
    const std::vector<std::string>* holders = run.model.Holders(id);
    if (holders == nullptr) {
        FUZZ_CHECK(result.empty());
        return;
    }
    bool found = false;
    for (const std::string& text : *holders) {
        found = found || text.substr(0, kLongestResult) == result;
    }
    FUZZ_CHECK(found);
}

void CheckDump(Run& run) {
    const std::string path = fuzz::TempPath("zmhash.dat");
    FUZZ_CHECK(run.service.DumpStats(path.c_str()) == 0);
    FILE* file = std::fopen(path.c_str(), "rb");
    FUZZ_CHECK(file != nullptr);
    int total = -1;
    FUZZ_CHECK(std::fscanf(file, "total names: %d", &total) == 1);
    std::fclose(file);
    FUZZ_CHECK(total == static_cast<int16_t>(run.model.Size()));
}

void Operate(fuzz::Input& in, Run& run) {
    switch (static_cast<NamesOp>(in.U8() % static_cast<uint8_t>(NamesOp::kCount))) {
        case NamesOp::kGet: {
            const std::string text = Text(in, run);
            const NameId expected = run.model.Register(text, run.model.NextId());
            FUZZ_CHECK(run.service.Get(text.c_str()) == expected);
            break;
        }
        case NamesOp::kForce: {
            const std::string text = Text(in, run);
            const NameId id = in.U16();
            const NameId expected = run.model.Register(text, id);
            FUZZ_CHECK(run.service.Force(text.c_str(), id) == expected);
            break;
        }
        case NamesOp::kGetUnique:
            FUZZ_CHECK(run.service.GetUnique() == run.model.Unique());
            break;
        case NamesOp::kGetString: {
            const uint8_t pick = in.U8();
            NameId id = in.U16();
            if (pick < 0x80) {  // mostly the id of a text in use
                const std::string text = Text(in, run);
                const NameId* known = run.model.Find(text);
                id = known != nullptr ? *known : id;
            }
            CheckString(run, id);
            break;
        }
        case NamesOp::kDumpStats:
            if (!run.dumped) {  // 3074 lines: once per input is enough
                run.dumped = true;
                CheckDump(run);
            }
            break;
        case NamesOp::kCount:
            break;
    }
    FUZZ_CHECK(zm::NameServiceProbe::Dictionary(run.service).total() == run.model.Size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    Run run;
    FUZZ_CHECK(run.service.Get("PORTNAME") == run.model.Register("PORTNAME", 1));
    for (int n = 0; n < kMaxOperations && !in.Empty(); ++n) {
        Operate(in, run);
    }
    // Every text maps back to its id, by text and through its id.
    for (const auto& [text, id] : run.model.All()) {
        FUZZ_CHECK(run.service.Get(text.c_str()) == id);
        const zm::NameEntry* entry =
            zm::NameServiceProbe::Dictionary(run.service).Find(text.c_str());
        FUZZ_CHECK(entry != nullptr && entry->id == id && entry->length == text.size());
        CheckString(run, id);
    }
    return 0;
}
