// The capture's packet layout, written field by field in little-endian order.
#include "spy/sinks/capture_packet.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "spy/sinks/little_endian.h"

namespace orvane::spy {
namespace {

constexpr size_t kMaxNames = 2 + 2 * kMessageFieldCount;  // ports, keys and short values
constexpr uint16_t kShortSize = 2;

// The record's bytes in their little-endian wire order, whatever the host's byte order.
void PutRecord(std::vector<uint8_t>& out, const Message& record) {
    // The members are put one at a time, so neither host byte order nor struct padding reaches the
    // packet. The data area goes out untouched.
    PutLittle16(out, record.type);
    PutLittle16(out, record.endOfData);
    PutLittle32(out, record.time);
    for (const MessageField& field : record.fields) {
        PutLittle16(out, field.key);
        PutLittle16(out, field.type);
        PutLittle16(out, field.offset);
        PutLittle16(out, field.size);
    }
    out.insert(out.end(), std::begin(record.data), std::end(record.data));
}

// The 16 bits at offset from the record's start; false when they would pass its end.
bool ShortAt(const Message& record, uint16_t offset, uint16_t& value) {
    // An offset counts from the record's start, so one that points into the header or directory is
    // refused as well. In a 392-byte record, 390 is the last offset accepted. The sum is an int
    // and cannot wrap at 65535.
    if (offset < kMessageDataOffset || offset + kShortSize > kMessageSize) {
        return false;
    }
    const uint8_t* data = record.data + (offset - kMessageDataOffset);
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    value = static_cast<uint16_t>(data[0] | (data[1] << 8));
    return true;
}

}  // namespace

std::vector<NameId> CaptureNames(const Delivery& delivery, const NameBook& names) {
    std::vector<NameId> ids;
    // Two ports, then at most one key and one short per directory entry, so the list never
    // outgrows this.
    ids.reserve(kMaxNames);
    auto add = [&](NameId id) {
        if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end() &&
            !names.Text(id).empty()) {
            ids.push_back(id);
        }
    };
    add(delivery.port);
    add(delivery.fromPort);
    for (const MessageField& field : delivery.record.fields) {
        add(field.key);
    }
    for (const MessageField& field : delivery.record.fields) {
        uint16_t value = 0;
        // Malformed records come through here too, so the offset is checked rather than relied on;
        // a short that lies outside adds no name.
        if (field.key != 0 && field.type == kFieldTypeShort &&
            ShortAt(delivery.record, field.offset, value)) {
            add(value);
        }
    }
    return ids;
}

void AppendCapturePacket(const Delivery& delivery, const NameBook& names,
                         std::vector<uint8_t>& out) {
    // Gathered before any byte is written, because the header states the number of names ahead of
    // their texts.
    const std::vector<NameId> ids = CaptureNames(delivery, names);
    out.insert(out.end(), std::begin(kCaptureMagic), std::end(kCaptureMagic));
    out.push_back(kCaptureVersion);
    out.push_back(static_cast<uint8_t>(delivery.arrival));
    // The puts from the magic to the last zero must add up to this size: 8 bytes up to here, 20
    // for the sequence and times, 6 for ports and handlers, 2 for flags and filler, 4 for the name
    // count and filler, 40 in all.
    PutLittle16(out, kCaptureHeaderSize);
    PutLittle64(out, delivery.sequence);
    PutLittle32(out, delivery.deliveredMs);
    PutLittle32(out, delivery.postedMs);
    PutLittle32(out, delivery.delayMs);
    PutLittle16(out, delivery.port);
    PutLittle16(out, delivery.fromPort);
    PutLittle16(out, delivery.handlers);
    out.push_back(delivery.malformed ? kCaptureMalformed : 0);
    out.push_back(0);
    PutLittle16(out, static_cast<uint16_t>(ids.size()));
    PutLittle16(out, 0);
    PutRecord(out, delivery.record);
    for (NameId id : ids) {
        // A registered name holds at most 2048 bytes, so its length fits 16 bits.
        const std::string_view text = names.Text(id);
        // The same capped length is written as the prefix and bounds the copy, so the two agree
        // for a text of any size.
        const size_t length = std::min<size_t>(text.size(), UINT16_MAX);
        PutLittle16(out, id);
        PutLittle16(out, static_cast<uint16_t>(length));
        out.insert(out.end(), text.begin(), text.begin() + static_cast<ptrdiff_t>(length));
    }
}

}  // namespace orvane::spy
