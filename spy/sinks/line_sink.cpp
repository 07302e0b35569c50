/*
 * Turns each delivery into one line, trace text or a JSON object, and writes it to a file
 * descriptor. LineSink picks the format and reuses one buffer, while the two line builders keep no
 * state and also serve callers without a sink, such as the sequence picture's tooltips. Both
 * builders class and read values through KindOf and RawValue, so the formats agree on what a field
 * is. RawValue checks no bounds, which is why both leave out the fields of a malformed delivery.
 * Ticks held back are counted, and the count appears only once Finish is called.
 */
#include "line_sink.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "orvane/sound.h"
#include "spy/type_names.h"
#include "text/printable_text.h"

namespace orvane::spy {
namespace {

// How a field's value reads: the sound protocol's addresses by their key, the rest by the type
// code the writer recorded.
enum class ValueKind : uint8_t { kShort, kLong, kPointer, kStream, kTyped };

// The key's name is tested before the type code, so an address stored as a long reads as a pointer
// and not as a signed number. When the key has no known text, the type code alone decides.
ValueKind KindOf(const MessageField& field, std::string_view keyName) {
    if (keyName == SOUND_FIELD_FILENAME || keyName == SOUND_FIELD_MEMORY) {
        return ValueKind::kPointer;
    }
    if (keyName == SOUND_FIELD_FILEHANDLE) {
        return ValueKind::kStream;
    }
    if (field.type == kFieldTypeShort) {
        return ValueKind::kShort;
    }
    return field.type == kFieldTypeLong ? ValueKind::kLong : ValueKind::kTyped;
}

// The JSON line puts this between quotes without escaping, as it does ArrivalName, so the words
// must stay free of quotes and backslashes.
std::string_view KindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::kShort:
            return "short";
        case ValueKind::kLong:
            return "long";
        case ValueKind::kPointer:
            return "pointer";
        case ValueKind::kStream:
            return "stream";
        case ValueKind::kTyped:
            break;
    }
    return "typed";
}

std::string_view ArrivalName(Arrival arrival) {
    switch (arrival) {
        case Arrival::kSent:
            return "sent";
        case Arrival::kPosted:
            return "posted";
        case Arrival::kDelayed:
            break;
    }
    return "delayed";
}

// The value's bytes as the getters read them; the record has been checked, so they lie inside.
uint32_t RawValue(const Message& record, const MessageField& field) {
    // Offsets count from the start of the record, not of its data area.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    uint32_t value = 0;
    for (uint16_t i = 0; i < field.size; ++i) {
        // Low byte first: 0x2c 0x01 gives 0x012c, which is 300. IsMalformed passes sizes 2 and 4
        // alone, so the shift never exceeds 24. A short leaves the upper 16 bits zero.
        value |= uint32_t{bytes[field.offset + i]} << (8 * i);
    }
    return value;
}

template <typename Number>
void AppendNumber(std::string& out, Number value) {
    // A 64-bit integer takes at most 20 characters, sign included, so the conversion always fits
    // and error needs no test.
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

void AppendHex(std::string& out, uint32_t value) {
    char digits[16];
    const int length = std::snprintf(digits, sizeof digits, "0x%08x", value);
    out.append(digits, static_cast<size_t>(length));
}

void AppendEscapedByte(std::string& out, const char* format, char c) {
    char escaped[8];
    // The cast stops a byte from 0x80 up being sign-extended where char is signed: 0xe9 must give
    // \xe9, not \xffffffe9. The longer format makes 6 characters, which leaves room for the
    // terminator.
    std::snprintf(escaped, sizeof escaped, format, static_cast<unsigned char>(c));
    out += escaped;
}

// A name's bytes in a text line: UTF-8 text as it is, quotes, backslashes, controls and bytes
// that are not UTF-8 as \xNN, so that no name can end a quote or move the terminal.
void AppendEscapedText(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const size_t length = PrintableLength(text);
        // Only the first byte is compared, so this relies on PrintableLength measuring one
        // character at a time. A quote becomes \x22. Both branches shorten text, so the loop ends.
        if (length == 0 || text[0] == '"' || text[0] == '\\') {
            AppendEscapedByte(out, "\\x%02x", text[0]);
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
}

void AppendQuotedText(std::string& out, std::string_view text) {
    out += '"';
    AppendEscapedText(out, text);
    out += '"';
}

// A port: its name in quotes, else "#id".
void AppendName(std::string& out, const NameBook& names, NameId id) {
    const std::string_view text = names.Text(id);
    // An id registered with an empty text reads like an unknown one. Names here are always quoted,
    // so #7 cannot be taken for a port named that way.
    if (text.empty()) {
        out += '#';
        AppendNumber(out, id);
    } else {
        AppendQuotedText(out, text);
    }
}

// A JSON string: UTF-8 text as it is, controls and each byte that is not UTF-8 as \u00NN.
void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    while (!text.empty()) {
        const size_t length = PrintableLength(text);
        // Tested ahead of the length because both are printable characters that JSON still
        // reserves.
        if (text[0] == '"' || text[0] == '\\') {
            out += '\\';
            out += text[0];
            text.remove_prefix(1);
        } else if (length == 0) {
            AppendEscapedByte(out, "\\u%04x", text[0]);
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    out += '"';
}

void AppendJsonNameOrNull(std::string& out, std::string_view text) {
    if (text.empty()) {
        out += "null";
    } else {
        AppendJsonString(out, text);
    }
}

// Writes one group with its leading space. For key 7 without a name, holding the short 300 whose
// text is chime, that is #7=short:300 "chime". The caller has skipped key 0 and malformed records.
void AppendTextField(std::string& out, const Message& record, const MessageField& field,
                     const NameBook& names) {
    const std::string_view keyName = names.Text(field.key);
    const ValueKind kind = KindOf(field, keyName);
    const uint32_t value = RawValue(record, field);
    out += ' ';
    if (keyName.empty()) {
        out += '#';
        AppendNumber(out, field.key);
    } else {
        AppendEscapedText(out, keyName);
    }
    out += '=';
    out += KindName(kind);
    out += ':';
    switch (kind) {
        case ValueKind::kShort:
            AppendNumber(out, value);
            // A short may be an id or a plain number and the record does not say which, so a
            // number that happens to equal a known id is followed by that id's text as well.
            if (const std::string_view text = names.Text(static_cast<NameId>(value));
                !text.empty()) {
                out += ' ';
                AppendQuotedText(out, text);
            }
            break;
        case ValueKind::kLong:
            // The cast restores the sign that the raw bits hide: 0xffffffff prints as -1.
            AppendNumber(out, static_cast<int32_t>(value));
            break;
        case ValueKind::kTyped:
            // The word typed says nothing about the code, so the code itself goes in front of the
            // value.
            AppendNumber(out, field.type);
            out += ':';
            AppendNumber(out, static_cast<int32_t>(value));
            break;
        case ValueKind::kPointer:
        case ValueKind::kStream:
            AppendHex(out, value);
            break;
    }
}

// Gives both the kind and the recorded type code, since KindOf may go by the key's name and the
// code would otherwise be lost.
void AppendJsonField(std::string& out, const Message& record, const MessageField& field,
                     const NameBook& names) {
    const std::string_view keyName = names.Text(field.key);
    const ValueKind kind = KindOf(field, keyName);
    const uint32_t value = RawValue(record, field);
    out += "{\"key\":";
    AppendNumber(out, field.key);
    out += ",\"name\":";
    AppendJsonNameOrNull(out, keyName);
    out += ",\"kind\":\"";
    out += KindName(kind);
    out += "\",\"code\":";
    AppendNumber(out, field.type);
    out += ",\"value\":";
    // Pointers and streams stay unsigned decimals, as JSON has no hexadecimal numbers: 0x80000000
    // is 2147483648 here, where a long would be negative.
    if (kind == ValueKind::kLong || kind == ValueKind::kTyped) {
        AppendNumber(out, static_cast<int32_t>(value));
    } else {
        AppendNumber(out, value);
    }
    out += ",\"text\":";
    // Other kinds pass an empty view and so get null, even if their low 16 bits match a known id.
    AppendJsonNameOrNull(out, kind == ValueKind::kShort ? names.Text(static_cast<NameId>(value))
                                                        : std::string_view());
    out += '}';
}

// Holds back nothing but the tick count: each line goes out within Deliver, so a run that ends
// without Finish lacks just the closing line.
class LineSink final : public DeliverySink {
  public:
    LineSink(int fd, const LineOptions& options) : fd_(fd), options_(options) {}

    void Deliver(const Delivery& delivery, const NameBook& names) override {
        // A malformed tick is listed even when ticks are off, and is not added to the count.
        if (!options_.ticks && delivery.record.type == SOUND_TICK && !delivery.malformed) {
            ++ticks_;
            return;
        }
        line_.clear();
        if (options_.format == LineFormat::kJson) {
            AppendJsonLine(delivery, names, line_);
        } else {
            AppendTextLine(delivery, names, line_);
        }
        Write();
    }

    void Finish(const NameBook& /*names*/) override {
        if (options_.ticks || ticks_ == 0) {
            return;
        }
        line_.clear();
        if (options_.format == LineFormat::kJson) {
            // This closing object shares no key with a delivery's object, so a reader of the JSON
            // must expect a last line of another shape.
            line_ += "{\"ticks_not_listed\":";
            AppendNumber(line_, ticks_);
            line_ += "}\n";
        } else {
            AppendNumber(line_, ticks_);
            line_ += " SOUND_TICK deliveries counted, not listed (--ticks lists them)\n";
        }
        Write();
    }

  private:
    // Lost output is not worth stopping the host for: a failed write drops the line.
    void Write() {
        size_t done = 0;
        while (done < line_.size()) {
            // write may take fewer bytes than offered, so the rest is offered again from done. An
            // interrupted call is repeated; a result of 0 ends the loop, which might otherwise
            // never finish.
            const ssize_t n = write(fd_, line_.data() + done, line_.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;
            }
            done += static_cast<size_t>(n);
        }
    }

    int fd_;
    LineOptions options_;
    uint64_t ticks_ = 0;
    // Cleared, not freed, before each line, so its memory serves the next one.
    std::string line_;
};

}  // namespace

// A delayed delivery starts like this: #12 340 ms delayed(at 300 ms, delay 40 ms) "music". The
// type, the fields, the handlers and the sender follow.
void AppendTextLine(const Delivery& delivery, const NameBook& names, std::string& out) {
    out += '#';
    AppendNumber(out, delivery.sequence);
    out += ' ';
    AppendNumber(out, delivery.deliveredMs);
    out += " ms ";
    out += ArrivalName(delivery.arrival);
    // A sent delivery shows no posting time here, while the JSON line carries posted_ms and
    // delay_ms for every arrival.
    if (delivery.arrival != Arrival::kSent) {
        out += "(at ";
        AppendNumber(out, delivery.postedMs);
        out += " ms";
        if (delivery.arrival == Arrival::kDelayed) {
            out += ", delay ";
            AppendNumber(out, delivery.delayMs);
            out += " ms";
        }
        out += ')';
    }
    out += ' ';
    AppendName(out, names, delivery.port);
    out += ' ';
    const Message& record = delivery.record;
    if (const std::string_view type = SoundTypeName(record.type); !type.empty()) {
        out += type;
    } else {
        out += "type ";
        AppendNumber(out, record.type);
    }
    // The directory cannot be relied on, so no field is read; endOfData is shown because it may be
    // the value that failed the check.
    if (delivery.malformed) {
        out += " MALFORMED(endOfData ";
        AppendNumber(out, record.endOfData);
        out += ')';
    } else {
        for (const MessageField& field : record.fields) {
            if (field.key != 0) {
                AppendTextField(out, record, field, names);
            }
        }
    }
    out += " handlers=";
    AppendNumber(out, delivery.handlers);
    out += " from=";
    // Port 0 is the host and can have no learned name, so AppendName would print it as #0.
    if (delivery.fromPort == 0) {
        out += "host";
    } else {
        AppendName(out, names, delivery.fromPort);
    }
    out += '\n';
}

// Writes the same keys for every delivery, with null for a missing name and an empty list for a
// malformed record's fields, so a reader need not test whether a key is there.
void AppendJsonLine(const Delivery& delivery, const NameBook& names, std::string& out) {
    const Message& record = delivery.record;
    out += "{\"seq\":";
    AppendNumber(out, delivery.sequence);
    out += ",\"ms\":";
    AppendNumber(out, delivery.deliveredMs);
    out += ",\"arrival\":\"";
    out += ArrivalName(delivery.arrival);
    out += "\",\"posted_ms\":";
    AppendNumber(out, delivery.postedMs);
    out += ",\"delay_ms\":";
    AppendNumber(out, delivery.delayMs);
    out += ",\"port\":";
    AppendNumber(out, delivery.port);
    out += ",\"port_name\":";
    AppendJsonNameOrNull(out, names.Text(delivery.port));
    out += ",\"type\":";
    AppendNumber(out, record.type);
    out += ",\"type_name\":";
    AppendJsonNameOrNull(out, SoundTypeName(record.type));
    out += ",\"malformed\":";
    out += delivery.malformed ? "true" : "false";
    out += ",\"end_of_data\":";
    AppendNumber(out, record.endOfData);
    out += ",\"fields\":[";
    if (!delivery.malformed) {
        // The entry's position cannot decide the comma, because unused entries may come before the
        // first used one.
        bool first = true;
        for (const MessageField& field : record.fields) {
            if (field.key != 0) {
                out += first ? "" : ",";
                first = false;
                AppendJsonField(out, record, field, names);
            }
        }
    }
    out += "],\"handlers\":";
    AppendNumber(out, delivery.handlers);
    out += ",\"from\":";
    AppendNumber(out, delivery.fromPort);
    out += ",\"from_name\":";
    AppendJsonNameOrNull(out, names.Text(delivery.fromPort));
    out += "}\n";
}

// Nothing is opened or tested here, so fd must stay open for writing until Finish has returned.
std::unique_ptr<DeliverySink> MakeLineSink(int fd, const LineOptions& options) {
    return std::make_unique<LineSink>(fd, options);
}

}  // namespace orvane::spy
