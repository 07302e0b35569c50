// The capture as Wireshark reads it: tshark run with the project's dissector, and its PDML
// (the packet tree as XML) read back field by field.
#ifndef ORVANE_TESTS_SPY_SINKS_TSHARK_PDML_H
#define ORVANE_TESTS_SPY_SINKS_TSHARK_PDML_H

#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::spy::test {

// The dissector, as tshark runs it.
inline std::string Tshark() {
    return access("/usr/bin/tshark", X_OK) == 0 ? "/usr/bin/tshark" : "";
}

inline const std::string kDissector = ORVANE_SOURCE_DIR "/spy/wireshark/orvane.lua";

// One field of tshark's PDML: its attributes.
using PdmlField = std::map<std::string, std::string>;
using PdmlPacket = std::vector<PdmlField>;

// The attributes of a tag's text (between "<field " and ">"): name="value" pairs.
inline PdmlField Attributes(std::string_view tag) {
    PdmlField attributes;
    for (size_t at = 0; (at = tag.find("=\"", at)) != std::string_view::npos;) {
        const size_t nameStart = tag.rfind(' ', at) + 1;
        const size_t valueEnd = tag.find('"', at + 2);
        attributes[std::string(tag.substr(nameStart, at - nameStart))] =
            std::string(tag.substr(at + 2, valueEnd - at - 2));
        at = valueEnd + 1;
    }
    return attributes;
}

// The <field> tags of each <packet> of tshark's PDML (whose attribute values hold no quote
// and no '>': PDML escapes both).
inline std::vector<PdmlPacket> ParsePdml(const std::string& pdml) {
    std::vector<PdmlPacket> packets;
    size_t at = 0;
    while ((at = pdml.find("<packet>", at)) != std::string::npos) {
        const size_t end = pdml.find("</packet>", at);
        PdmlPacket packet;
        for (size_t tag = pdml.find("<field ", at); tag < end; tag = pdml.find("<field ", tag)) {
            const size_t close = pdml.find('>', tag);
            packet.push_back(Attributes(std::string_view(pdml).substr(tag + 6, close - tag - 6)));
            tag = close;
        }
        packets.push_back(packet);
        at = end;
    }
    return packets;
}

// The field names the dissector declares: the first argument of each ProtoField.
inline std::vector<std::string> DeclaredFields(const std::string& script) {
    std::vector<std::string> names;
    const std::string mark = "ProtoField.";
    for (size_t at = script.find(mark); at != std::string::npos; at = script.find(mark, at + 1)) {
        const size_t open = script.find("(\"", at);
        const size_t close = script.find('"', open + 2);
        names.push_back(script.substr(open + 2, close - open - 2));
    }
    return names;
}

// Every value shown for a field name in a packet.
inline std::multiset<std::string> Shown(const PdmlPacket& packet, const std::string& name) {
    std::multiset<std::string> shown;
    for (const PdmlField& f : packet) {
        if (f.count("name") != 0 && f.at("name") == name) {
            shown.insert(f.count("show") != 0 ? f.at("show") : "");
        }
    }
    return shown;
}

inline std::string RunCommand(const std::string& command, int& status) {
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    if (pipe == nullptr) {
        status = -1;
        return out;
    }
    char chunk[4096];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        out.append(chunk, got);
    }
    status = pclose(pipe);
    return out;
}

// The PDML of tshark with the dissector on capture; status and standard error as it gave them.
struct Dissection {
    int status = -1;
    std::string pdml;
    std::string errors;
};

inline Dissection DissectCapture(const std::string& capture, const std::string& errorsPath) {
    Dissection d;
    std::string command = "'";
    command.append(Tshark()).append("' -X lua_script:'").append(kDissector).append("' -r '");
    command.append(capture).append("' -T pdml 2>'").append(errorsPath).append("'");
    d.pdml = RunCommand(command, d.status);
    std::FILE* errors = std::fopen(errorsPath.c_str(), "r");
    if (errors != nullptr) {
        char chunk[4096];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, errors)) > 0;) {
            d.errors.append(chunk, got);
        }
        std::fclose(errors);
    }
    return d;
}

// What a dissector that threw leaves in the PDML (a Lua error, a read past the packet); the
// expert notes of a malformed record are hidden items of their own and not among these.
inline constexpr const char* kDissectorFailures[] = {"Lua Error", "Dissector bug",
                                                     "[Malformed Packet", "_ws.lua.error"};

}  // namespace orvane::spy::test

#endif
