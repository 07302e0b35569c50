// Cue files: the tokenizer, the line grammar and the ordering of cues.
#include "cues/cue_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <unordered_map>

namespace orvane {
namespace {

constexpr char kQuote = '"';
constexpr char kEscape = '\\';  // inside quotes: \" is a quote, \\ a backslash
constexpr char kComment = '#';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr uint32_t kMsPerSecond = 1000;
// The digits kept after the point. Counting from 0, the digit at this index is the first one
// dropped, and it decides the rounding in ParseCueTime.
constexpr int kFractionDigits = 3;  // milliseconds

// One word of a line with its quotes and escapes already resolved. The text can be empty: "" is a
// token too, so the parser has to refuse empty paths and aliases itself.
struct Token {
    std::string text;
    bool quoted = false;
};

// When error is set, items still holds the tokens finished before the open quote, so error has to
// be looked at first.
struct Tokens {
    std::vector<Token> items;
    std::string error;
};

// '\r' counts as a blank so that a line ending in CRLF does not leave a carriage return on its
// last token. '\n' cannot occur here, as ParseCues cuts the text at it.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Splits a line at blanks outside quotes, dropping quotes and anything after a comment mark.
Tokens Tokenize(std::string_view line) {
    Tokens tokens;
    Token current;
    // Kept apart from current.text, which stays empty for a token written as "".
    bool inToken = false;
    bool inQuote = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inQuote) {
            // A backslash before any other character is kept, so "a\b" stays a\b. A quoted text
            // that ends in a single backslash, as in "dir\", therefore leaves its quote open and
            // must be written "dir\\".
            const bool escaped = c == kEscape && i + 1 < line.size() &&
                                 (line[i + 1] == kQuote || line[i + 1] == kEscape);
            if (escaped) {
                // Steps over the second character as well, or an escaped quote would be read again
                // as the closing one.
                current.text += line[++i];
            } else if (c == kQuote) {
                // Closing a quote does not end the token; only a blank, a comment or the line's
                // end does. So a"b c"d is the one token ab cd.
                inQuote = false;
            } else {
                current.text += c;
            }
            continue;
        }
        // A comment mark works in the middle of a token too: loop=1#x gives loop=1, which is added
        // after the loop.
        if (c == kComment) {
            break;
        }
        if (IsBlank(c)) {
            if (inToken) {
                tokens.items.push_back(std::move(current));
                // A moved-from string has no specified content, and quoted would carry over, so
                // the next token starts from a fresh one.
                current = Token{};
                inToken = false;
            }
            continue;
        }
        inToken = true;
        if (c == kQuote) {
            inQuote = true;
            current.quoted = true;
        } else {
            current.text += c;
        }
    }
    if (inQuote) {
        tokens.error = "a double quote is not closed";
    } else if (inToken) {
        tokens.items.push_back(std::move(current));
    }
    return tokens;
}

// A decimal integer in [low, high], sign allowed only when low is negative.
std::optional<int64_t> ParseInteger(std::string_view text, int64_t low, int64_t high) {
    // from_chars accepts a minus sign, and "-0" would then pass a range starting at 0, so the sign
    // is refused before parsing.
    if (text.empty() || (text[0] == '+') || (text[0] == '-' && low >= 0)) {
        return std::nullopt;
    }
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing end refuses trailing text such as "12x", and error covers numbers too large for 64
    // bits. In both cases the range check alone would not be enough.
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Built by appending: GCC 12 takes a concatenation of short strings here for an overlapping
// copy in Release builds.
std::string Quote(std::string_view text) {
    std::string quoted(1, '\'');
    quoted.append(text);
    quoted += '\'';
    return quoted;
}

// Texts joined in order, built by appending as Quote is.
template <typename... Parts>
std::string Joined(const Parts&... parts) {
    std::string joined;
    (joined.append(std::string_view(parts)), ...);
    return joined;
}

// A play cue's path resolved against the cue file's folder; each path as written is resolved
// once however many lines name it.
class PathResolver {
  public:
    // Keeps a reference to folder, so the string must outlive the resolver.
    explicit PathResolver(const std::string& folder) : folder_(folder) {}

    // With an empty folder the result views the caller's own string; otherwise it views an entry
    // of resolved_. Entries of an unordered_map stay in place when it grows, so views handed out
    // earlier survive later calls.
    std::string_view Resolve(const std::string& path) {
        if (folder_.empty()) {
            return path;
        }
        auto [entry, fresh] = resolved_.try_emplace(path);
        if (fresh) {
            // The paths are joined as text, without looking at the disk: "drop.wav" in folder
            // "rain" becomes "rain/drop.wav", and an absolute path is kept as written.
            const std::filesystem::path sound(path);
            entry->second =
                sound.is_relative() ? (std::filesystem::path(folder_) / sound).string() : path;
        }
        return entry->second;
    }

  private:
    const std::string& folder_;
    std::unordered_map<std::string, std::string> resolved_;
};

// Parses a single line: cue_ starts with the defaults and is filled in step by step, so each line
// needs a parser of its own. The tokens must not be empty, since Parse reads the first one
// unchecked.
class LineParser {
  public:
    LineParser(const std::vector<Token>& tokens, PathResolver& paths, int line)
        : tokens_(tokens), paths_(paths) {
        cue_.line = line;
    }

    // The cue, its texts viewing the tokens and the resolver, or nullopt with error() saying
    // why.
    std::optional<Cue> Parse() {
        const auto time = ParseCueTime(tokens_[0].text);
        if (!time) {
            return Fail("time " + Quote(tokens_[0].text) + " is not decimal seconds");
        }
        cue_.timeMs = *time;
        if (tokens_.size() < 2) {
            return Fail("a time needs a sound or a keyword after it");
        }
        // Quotes are gone by now, so "stop" in quotes is the keyword as well. A sound file of that
        // name can be given as ./stop.
        const std::string& word = tokens_[1].text;
        if (word == "stop") {
            return ParseStop();
        }
        if (word == "stopall") {
            return ParseStopAll();
        }
        if (word == "active") {
            return ParseActive();
        }
        return ParsePlay();
    }

    const std::string& error() const { return error_; }

  private:
    // Returning nullopt_t lets the functions that give a cue fail in one return statement. Those
    // that give a bool call this for the message and return false themselves.
    std::nullopt_t Fail(std::string reason) {
        error_ = std::move(reason);
        return std::nullopt;
    }

    std::optional<Cue> ParseStop() {
        // A numbered alias has to be quoted here, as in 5 stop "#3". Without quotes #3 is a
        // comment, and the line is refused for having only two tokens.
        if (tokens_.size() != 3 || tokens_[2].text.empty()) {
            return Fail("stop takes one alias: TIME stop ALIAS");
        }
        cue_.kind = CueKind::kStop;
        cue_.alias = tokens_[2].text;
        return cue_;
    }

    std::optional<Cue> ParseStopAll() {
        if (tokens_.size() != 2) {
            return Fail("stopall takes nothing after it");
        }
        cue_.kind = CueKind::kStopAll;
        return cue_;
    }

    std::optional<Cue> ParseActive() {
        // Compared as text, so other spellings of the same numbers, such as 01, are refused.
        if (tokens_.size() != 3 || (tokens_[2].text != "0" && tokens_[2].text != "1")) {
            return Fail("active takes 0 or 1: TIME active 0|1");
        }
        cue_.kind = CueKind::kActive;
        cue_.active = tokens_[2].text == "1";
        return cue_;
    }

    // Options may come in any order. Each is checked alone as it is read, and rules that involve
    // two of them wait until all are known.
    std::optional<Cue> ParsePlay() {
        const std::string& path = tokens_[1].text;
        if (path.empty()) {
            return Fail("the sound's path is empty");
        }
        cue_.path = paths_.Resolve(path);
        std::vector<std::string_view> seen;
        for (size_t i = 2; i < tokens_.size(); ++i) {
            const std::string_view option = tokens_[i].text;
            // Only the first '=' separates, so alias=a=b sets the alias a=b. The second word of an
            // unquoted path with spaces usually fails here for lack of one.
            const size_t equals = option.find('=');
            if (equals == std::string_view::npos) {
                return Fail(Quote(option) + " is not KEY=VALUE");
            }
            const std::string_view key = option.substr(0, equals);
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
                return Fail(std::string(key) + " is given twice");
            }
            seen.push_back(key);
            if (!SetOption(key, option.substr(equals + 1))) {
                return std::nullopt;
            }
        }
        // Checked after the loop because from=handle may follow offset= on the line.
        if (cue_.offset && cue_.from != SoundFrom::kHandle) {
            return Fail("offset needs from=handle");
        }
        if (cue_.length && cue_.from == SoundFrom::kFile) {
            return Fail("length needs from=memory or from=handle");
        }
        return cue_;
    }

    // Stores one KEY=VALUE; false with the error set when it is refused.
    bool SetOption(std::string_view key, std::string_view value) {
        if (key == "pair") {
            return SetNumber(key, value, 0, 1, "0 or 1", cue_.pair);
        }
        if (key == "priority") {
            // CueTable stores the priority in one byte and the loop count in 16 signed bits, so
            // these limits are what keeps its narrowing casts exact.
            return SetNumber(key, value, 0, kPriorityMax, "0 to 255", cue_.priority);
        }
        if (key == "loop") {
            return SetNumber(key, value, kLoopMin, kLoopMax, "-1 to 32767", cue_.loop);
        }
        if (key == "offset" || key == "length") {
            // Since both fields are optional, offset=0 is still an offset given, and it needs
            // from=handle like any other.
            const auto number = ParseInteger(value, 0, kCueValueMax);
            if (!number) {
                Fail(Joined(key, "=", value, ": a byte count of 0 to 2147483647"));
                return false;
            }
            (key == "offset" ? cue_.offset : cue_.length) = static_cast<uint32_t>(*number);
            return true;
        }
        if (key == "alias") {
            return SetAlias(value);
        }
        if (key == "from") {
            return SetFrom(value);
        }
        Fail("unknown option " + Quote(key));
        return false;
    }

    // On refusal out keeps its value, and range is only the wording for the message: it has to
    // agree with low and high.
    bool SetNumber(std::string_view key, std::string_view value, int low, int high,
                   const char* range, int& out) {
        const auto number = ParseInteger(value, low, high);
        if (!number) {
            Fail(Joined(key, "=", value, ": ", key, " is ", range));
            return false;
        }
        out = static_cast<int>(*number);
        return true;
    }

    bool SetAlias(std::string_view value) {
        if (value.empty()) {
            Fail("alias is empty");
            return false;
        }
        // Only a quoted mark gets this far. In alias=#1 the comment begins at the mark, which
        // leaves alias= and the error for an empty alias.
        if (value[0] == kNumberedAliasMark) {
            Fail("alias " + Quote(value) + ": names starting with '#' are the host's own");
            return false;
        }
        if (value.size() > kAliasMaxBytes) {
            Fail("alias of " + std::to_string(value.size()) + " bytes: a name holds at most " +
                 std::to_string(kAliasMaxBytes));
            return false;
        }
        // A view into the token's text, valid only as long as the line's tokens are.
        cue_.alias = value;
        return true;
    }

    bool SetFrom(std::string_view value) {
        if (value == "file") {
            cue_.from = SoundFrom::kFile;
        } else if (value == "memory") {
            cue_.from = SoundFrom::kMemory;
        } else if (value == "handle") {
            cue_.from = SoundFrom::kHandle;
        } else {
            Fail(Joined("from=", value, ": from is file, memory or handle"));
            return false;
        }
        return true;
    }

    const std::vector<Token>& tokens_;
    PathResolver& paths_;
    Cue cue_;
    std::string error_;
};

}  // namespace

// Either side of the point may be missing, so "5." and ".5" are times, but "." is not. Signs,
// exponents and a second point fail the digit check.
std::optional<uint32_t> ParseCueTime(std::string_view token) {
    const size_t dot = token.find('.');
    const std::string_view whole = token.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view{} : token.substr(dot + 1);
    if (whole.empty() && fraction.empty()) {
        return std::nullopt;
    }
    const auto allDigits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!allDigits(whole) || !allDigits(fraction)) {
        return std::nullopt;
    }
    // Exact decimal arithmetic: whole seconds, three fraction digits, then round half up.
    uint64_t ms = 0;
    for (char c : whole) {
        ms = ms * 10 + static_cast<uint64_t>(c - '0');
        // Checking after each digit keeps ms small enough that neither the next step nor the
        // multiplication by 1000 can overflow 64 bits, however many digits there are.
        if (ms > kCueValueMax) {
            return std::nullopt;
        }
    }
    ms *= kMsPerSecond;
    uint64_t part = 0;
    for (int i = 0; i < kFractionDigits; ++i) {
        const size_t at = static_cast<size_t>(i);
        // Missing digits count as zeros: for "1.5" part goes 5, 50, 500, which gives 1500 ms.
        part = part * 10 + (at < fraction.size() ? static_cast<uint64_t>(fraction[at] - '0') : 0);
    }
    const size_t next = static_cast<size_t>(kFractionDigits);
    // The fourth digit alone decides. Rounding up may carry into the seconds: "1.9996" gives part
    // 999 + 1 = 1000, and the sum is 2000 ms.
    if (next < fraction.size() && fraction[next] >= '5') {
        ++part;
    }
    ms += part;
    // The check in the loop covered whole seconds only. 2147483.647 is the largest time accepted;
    // 2147483.6475 rounds up past it and is refused.
    if (ms > kCueValueMax) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(ms);
}

std::optional<std::string> ReadCueStream(std::FILE* in, std::string& error) {
    std::string text;
    char block[65536];
    for (;;) {
        const size_t got = std::fread(block, 1, sizeof block, in);
        // text never exceeds the cap, so the subtraction cannot wrap. A text of exactly the cap
        // passes, as the next read then gets 0 bytes.
        if (got > kCueStreamMaxBytes - text.size()) {
            error = "longer than " + std::to_string(kCueStreamMaxBytes >> 20) +
                    " MiB, more than a cue file holds";
            return std::nullopt;
        }
        text.append(block, got);
        // A short read means the end or a failure, and ferror tells them apart below. After a
        // failure the part already read is dropped.
        if (got < sizeof block) {
            break;
        }
    }
    if (std::ferror(in) != 0) {
        error = std::string("could not be read: ") + std::strerror(errno);
        return std::nullopt;
    }
    return text;
}

// Each line goes through Tokenize and then LineParser, and ends as a cue, an error or nothing. A
// bad line does not stop the ones after it. Line numbers start at 1 in each call, also when list
// already holds cues.
void ParseCues(std::string_view text, const std::string& folder, CueList& list) {
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());  // as editors save UTF-8 on some systems
    }
    // A cue takes a line of at least four bytes ("0 a" and its newline): the table is
    // allocated once, for no more cues than the text can hold.
    constexpr size_t kShortestCueLine = 4;
    const auto lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) +
                       (text.ends_with('\n') ? 0 : 1);
    // The second bound keeps a text of mostly empty lines from reserving too much: 1000 newlines
    // make room for 251 cues, not 1000. The + 1 covers a last line without a newline, such as "0
    // a" with its three bytes.
    list.cues.Reserve(list.cues.size() + std::min(lines, text.size() / kShortestCueLine + 1));
    PathResolver paths(folder);
    int lineNumber = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Counted before anything is skipped, so that blank and comment lines count and the
        // numbers match those in an editor.
        ++lineNumber;
        const Tokens tokens = Tokenize(line);
        if (!tokens.error.empty()) {
            list.errors.push_back({lineNumber, tokens.error});
            continue;
        }
        if (tokens.items.empty()) {
            continue;
        }
        LineParser parser(tokens.items, paths, lineNumber);
        if (const auto cue = parser.Parse()) {
            // The cue views this line's tokens, which end with this pass of the loop. Add copies
            // the texts, so the table can outlive them.
            list.cues.Add(*cue);
        } else {
            list.errors.push_back({lineNumber, parser.error()});
        }
    }
    // Comments, blank lines and refused lines may leave much of the reserved room unused.
    list.cues.Trim();
}

CueList ParseCues(std::string_view text, const std::string& folder) {
    CueList list;
    ParseCues(text, folder, list);
    return list;
}

}  // namespace orvane
