// What the spy library is told through its environment when it loads, and the names of those
// variables, which `orvane spy` sets for the program it runs and a host that preloads the
// library itself sets by hand:
//
//   ORVANE_SPY_OUTPUT=FILE       lines appended to FILE instead of standard error
//   ORVANE_SPY_JSON=1            JSON lines instead of text lines
//   ORVANE_SPY_TICKS=1           list SOUND_TICKs instead of counting them
//   ORVANE_SPY_LINES=0           no lines at all (when another sink is all that is wanted)
//   ORVANE_SPY_PORT=A,B          only deliveries to these ports (names)
//   ORVANE_SPY_TYPE=SOUND_PLAY,7 only deliveries of these types (names or numbers)
//   ORVANE_SPY_PCAP=FILE         a capture of every delivery
//   ORVANE_SPY_SEQUENCE=FILE.svg a sequence picture of every delivery
//
// In the two lists a comma inside a name is written "\," and a backslash "\\".
#ifndef ORVANE_SPY_SPY_SETTINGS_H
#define ORVANE_SPY_SPY_SETTINGS_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::spy {

inline constexpr const char* kOutputVariable = "ORVANE_SPY_OUTPUT";
inline constexpr const char* kJsonVariable = "ORVANE_SPY_JSON";
inline constexpr const char* kTicksVariable = "ORVANE_SPY_TICKS";
inline constexpr const char* kLinesVariable = "ORVANE_SPY_LINES";
inline constexpr const char* kPortVariable = "ORVANE_SPY_PORT";
inline constexpr const char* kTypeVariable = "ORVANE_SPY_TYPE";
inline constexpr const char* kPcapVariable = "ORVANE_SPY_PCAP";
inline constexpr const char* kSequenceVariable = "ORVANE_SPY_SEQUENCE";

struct SpySettings {
    std::string output;  // empty: standard error
    bool json = false;
    bool ticks = false;
    bool lines = true;
    std::vector<std::string> ports;
    std::vector<uint16_t> types;
    std::string pcap;
    std::string sequence;
    // The words of ORVANE_SPY_TYPE that name no type, which the library reports and ignores.
    std::vector<std::string> badTypes;
};

// The settings from the variables that lookup gives (getenv when it runs in a host); a variable
// it gives nullptr for keeps its default.
SpySettings ReadSpySettings(const std::function<const char*(const char*)>& lookup);

// One list variable's value from its words, and back.
std::string JoinList(const std::vector<std::string>& words);
std::vector<std::string> SplitList(std::string_view value);

}  // namespace orvane::spy

#endif
