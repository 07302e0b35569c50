-- Wireshark dissector for the captures of `orvane spy --pcap`: one packet per delivery of an
-- Orvane message, on link type 147 (LINKTYPE_USER0). Load it with
--     tshark -X lua_script:orvane.lua -r capture.pcap -V
-- or copy it into Wireshark's personal Lua plugin folder (Help > About > Folders).
--
-- A packet (all numbers little-endian; docs/spy-capture.md has the table):
--   the spy's header    "OVSP", layout version, arrival, header length, sequence, delivered
--                       ms, posted ms, delay ms, port, from port, handlers, flags, name count
--   the record          392 bytes: type, endOfData, time, 32 directory entries (key, type,
--                       offset, size), the 128-byte data area
--   the names           for each NameId the packet refers to: id, length, text
-- A record whose directory does not hold together is shown with expert notes, never an error.

local orvane = Proto("orvane", "Orvane message delivery")

local kMagic = "OVSP"
local kRecordSize = 392
local kFieldCount = 32
local kDirectoryOffset = 8
local kEntrySize = 8
local kDataOffset = 264
local kTypeLong = 1
local kTypeShort = 3
local kTypeTyped = 5

local arrivals = { [0] = "sent", [1] = "posted", [2] = "delayed" }

-- The sound service's message types.
local message_types = {
    [31100] = "SOUND_START",
    [31101] = "SOUND_SHUTDOWN",
    [31300] = "SOUND_STOP",
    [31301] = "SOUND_PLAY",
    [31320] = "SOUND_DONE",
    [31321] = "SOUND_TICK",
    [31322] = "SOUND_SETACTIVE",
    [31323] = "SOUND_STOPALL",
}

local field_types = {
    [kTypeLong] = "long",
    [kTypeShort] = "short",
    [kTypeTyped] = "typed, overwritten in place",
}

-- Fields of the sound protocol whose 32 bits are far pointers rather than numbers.
local pointer_keys = { FILENAME = "pointer", MEMORY = "pointer", FILEHANDLE = "stream" }

local pf = {
    version = ProtoField.uint8("orvane.version", "Layout version"),
    arrival = ProtoField.uint8("orvane.arrival", "Arrival", base.DEC, arrivals),
    header_length = ProtoField.uint16("orvane.header_length", "Header length"),
    sequence = ProtoField.uint64("orvane.sequence", "Sequence"),
    delivered = ProtoField.uint32("orvane.delivered_ms", "Delivered at (ms)"),
    posted = ProtoField.uint32("orvane.posted_ms", "Sent or posted at (ms)"),
    delay = ProtoField.uint32("orvane.delay_ms", "Delay asked for (ms)"),
    port = ProtoField.uint16("orvane.port", "Port"),
    port_name = ProtoField.string("orvane.port_name", "Port name"),
    from_port = ProtoField.uint16("orvane.from_port", "From port"),
    from_port_name = ProtoField.string("orvane.from_port_name", "From port name"),
    handlers = ProtoField.uint16("orvane.handlers", "Handlers reached"),
    flags = ProtoField.uint8("orvane.flags", "Flags", base.HEX),
    malformed = ProtoField.bool("orvane.malformed", "Malformed (the spy's check)", 8, nil, 0x01),
    name_count = ProtoField.uint16("orvane.name_count", "Names carried"),
    type = ProtoField.uint16("orvane.type", "Type"),
    end_of_data = ProtoField.uint16("orvane.end_of_data", "End of data"),
    time = ProtoField.uint32("orvane.time", "Time (ms)"),
    used_fields = ProtoField.uint8("orvane.used_fields", "Fields used"),
    field_index = ProtoField.uint8("orvane.field.index", "Entry"),
    field_key = ProtoField.uint16("orvane.field.key", "Key"),
    field_key_name = ProtoField.string("orvane.field.key_name", "Key name"),
    field_type = ProtoField.uint16("orvane.field.type", "Field type", base.DEC, field_types),
    field_offset = ProtoField.uint16("orvane.field.offset", "Offset"),
    field_size = ProtoField.uint16("orvane.field.size", "Size"),
    value_short = ProtoField.uint16("orvane.field.short", "Short value"),
    value_name = ProtoField.string("orvane.field.short_name", "Short value's name"),
    value_long = ProtoField.int32("orvane.field.long", "Long value"),
    value_typed = ProtoField.uint32("orvane.field.typed", "Typed value", base.HEX),
    value_pointer = ProtoField.string("orvane.field.pointer", "Pointer (selector:offset)"),
    value_stream = ProtoField.string("orvane.field.stream", "Stream (selector:offset)"),
    data = ProtoField.bytes("orvane.data", "Data area"),
    name_id = ProtoField.uint16("orvane.name.id", "Id"),
    name_length = ProtoField.uint16("orvane.name.length", "Length"),
    name_text = ProtoField.string("orvane.name.text", "Text"),
}
orvane.fields = pf

local ex = {
    malformed = ProtoExpert.new("orvane.malformed.expert", "The spy found the record malformed",
        expert.group.MALFORMED, expert.severity.WARN),
    entry = ProtoExpert.new("orvane.field.malformed", "Malformed directory entry",
        expert.group.MALFORMED, expert.severity.WARN),
    end_of_data = ProtoExpert.new("orvane.end_of_data.malformed", "endOfData outside 264..392",
        expert.group.MALFORMED, expert.severity.WARN),
    truncated = ProtoExpert.new("orvane.truncated", "Packet shorter than its layout",
        expert.group.MALFORMED, expert.severity.ERROR),
    not_orvane = ProtoExpert.new("orvane.magic", "Not an Orvane spy packet",
        expert.group.PROTOCOL, expert.severity.ERROR),
}
orvane.experts = { ex.malformed, ex.entry, ex.end_of_data, ex.truncated, ex.not_orvane }

local function far_pointer(value)
    return string.format("%04x:%04x", bit32.rshift(value, 16), bit32.band(value, 0xffff))
end

-- The names table as id -> text; reading stops where the packet ends.
local function read_names(tvb, at, count)
    local names = {}
    for _ = 1, count do
        if at + 4 > tvb:len() then
            break
        end
        local id = tvb(at, 2):le_uint()
        local length = tvb(at + 2, 2):le_uint()
        if at + 4 + length > tvb:len() then
            break
        end
        names[id] = length > 0 and tvb(at + 4, length):string() or ""
        at = at + 4 + length
    end
    return names
end

local function dissect_names(tvb, tree, at, count)
    local start = at
    local subtree = tree:add(orvane, tvb(at, 0), "Names")
    for _ = 1, count do
        local length = at + 4 <= tvb:len() and tvb(at + 2, 2):le_uint() or nil
        if not length or at + 4 + length > tvb:len() then
            subtree:add_proto_expert_info(ex.truncated)
            break
        end
        local id = tvb(at, 2):le_uint()
        local text = length > 0 and tvb(at + 4, length):string() or ""
        local item = subtree:add(orvane, tvb(at, 4 + length), string.format("Name %d: %s", id,
            text))
        item:add_le(pf.name_id, tvb(at, 2))
        item:add_le(pf.name_length, tvb(at + 2, 2))
        if length > 0 then
            item:add(pf.name_text, tvb(at + 4, length))
        end
        at = at + 4 + length
    end
    subtree:set_len(at - start)
end

-- What is wrong with an entry, or nil: where its value lies against its type and the record.
local function entry_problem(key, ftype, offset, size, end_of_data, seen)
    local width = ftype == kTypeShort and 2 or 4
    if seen[key] then
        return string.format("key %d occurs again (entry %d has it)", key, seen[key])
    elseif offset < kDataOffset or offset + width > kRecordSize then
        return string.format("value at %d..%d lies outside the data area (264..391)", offset,
            offset + width - 1)
    elseif size ~= width then
        return string.format("size %d does not match its type (%d bytes)", size, width)
    elseif offset + width > end_of_data then
        return string.format("value ends at %d, past endOfData %d", offset + width, end_of_data)
    end
    return nil
end

-- One used directory entry and its value; returns its summary for the Info column.
local function dissect_entry(tvb, tree, record, index, end_of_data, names, seen)
    local at = record + kDirectoryOffset + index * kEntrySize
    local key = tvb(at, 2):le_uint()
    local ftype = tvb(at + 2, 2):le_uint()
    local offset = tvb(at + 4, 2):le_uint()
    local size = tvb(at + 6, 2):le_uint()
    local key_name = names[key]
    local item = tree:add(orvane, tvb(at, kEntrySize), "")
    item:add(pf.field_index, tvb(at, kEntrySize), index)
    item:add_le(pf.field_key, tvb(at, 2))
    if key_name then
        item:add(pf.field_key_name, tvb(at, 2), key_name)
    end
    item:add_le(pf.field_type, tvb(at + 2, 2))
    item:add_le(pf.field_offset, tvb(at + 4, 2))
    item:add_le(pf.field_size, tvb(at + 6, 2))

    local label = key_name or tostring(key)
    local problem = entry_problem(key, ftype, offset, size, end_of_data, seen)
    seen[key] = seen[key] or index
    local width = ftype == kTypeShort and 2 or 4
    local value_text
    if offset + width <= kRecordSize then
        local range = tvb(record + offset, width)
        if ftype == kTypeShort then
            local value = range:le_uint()
            item:add_le(pf.value_short, range)
            value_text = tostring(value)
            if names[value] then
                item:add(pf.value_name, range, names[value])
                value_text = string.format("%d (%s)", value, names[value])
            end
        else
            local value = range:le_uint()
            local pointer = key_name and pointer_keys[key_name]
            if pointer == "stream" then
                value_text = far_pointer(value)
                item:add(pf.value_stream, range, value_text)
            elseif pointer == "pointer" then
                value_text = far_pointer(value)
                item:add(pf.value_pointer, range, value_text)
            elseif ftype == kTypeLong then
                item:add_le(pf.value_long, range)
                value_text = tostring(range:le_int())
            else
                item:add_le(pf.value_typed, range)
                item:add(pf.value_pointer, range, far_pointer(value))
                value_text = string.format("0x%08x", value)
            end
        end
    else
        value_text = "?"
    end
    item:set_text(string.format("Field %d: %s = %s", index, label, value_text))
    if problem then
        item:add_proto_expert_info(ex.entry, "Malformed directory entry: " .. problem)
    end
    return label .. "=" .. value_text
end

local function dissect_record(tvb, tree, record, names)
    local subtree = tree:add(orvane, tvb(record, kRecordSize), "Message record")
    local mtype = tvb(record, 2):le_uint()
    local end_of_data = tvb(record + 2, 2):le_uint()
    -- The sound protocol's types by name; others are the sender's own numbers, shown bare.
    local type_item = subtree:add_le(pf.type, tvb(record, 2))
    if message_types[mtype] then
        type_item:set_text(string.format("Type: %s (%d)", message_types[mtype], mtype))
    end
    local eod_item = subtree:add_le(pf.end_of_data, tvb(record + 2, 2))
    if end_of_data < kDataOffset or end_of_data > kRecordSize then
        eod_item:add_proto_expert_info(ex.end_of_data)
    end
    subtree:add_le(pf.time, tvb(record + 4, 4))
    local used = 0
    for index = 0, kFieldCount - 1 do
        if tvb(record + kDirectoryOffset + index * kEntrySize, 2):le_uint() ~= 0 then
            used = used + 1
        end
    end
    subtree:add(pf.used_fields, tvb(record + kDirectoryOffset, kFieldCount * kEntrySize), used)
    local seen = {}
    local summary = {}
    for index = 0, kFieldCount - 1 do
        if tvb(record + kDirectoryOffset + index * kEntrySize, 2):le_uint() ~= 0 then
            summary[#summary + 1] =
                dissect_entry(tvb, subtree, record, index, end_of_data, names, seen)
        end
    end
    subtree:add(pf.data, tvb(record + kDataOffset, kRecordSize - kDataOffset))
    return mtype, table.concat(summary, " ")
end

local function port_text(id, names)
    if id == 0 then
        return "host"
    end
    return names[id] or tostring(id)
end

function orvane.dissector(tvb, pinfo, tree)
    pinfo.cols.protocol = "ORVANE"
    local root = tree:add(orvane, tvb(), "Orvane message delivery")
    if tvb:len() < 8 or tvb(0, 4):string() ~= kMagic then
        root:add_proto_expert_info(ex.not_orvane)
        return
    end
    local header_length = tvb(6, 2):le_uint()
    if header_length < 40 or tvb:len() < header_length + kRecordSize then
        root:add_proto_expert_info(ex.truncated)
        return
    end
    local name_count = tvb(36, 2):le_uint()
    local names = read_names(tvb, header_length + kRecordSize, name_count)

    local spy = root:add(orvane, tvb(0, header_length), "Spy header")
    spy:add(pf.version, tvb(4, 1))
    spy:add(pf.arrival, tvb(5, 1))
    spy:add_le(pf.header_length, tvb(6, 2))
    spy:add_le(pf.sequence, tvb(8, 8))
    spy:add_le(pf.delivered, tvb(16, 4))
    spy:add_le(pf.posted, tvb(20, 4))
    spy:add_le(pf.delay, tvb(24, 4))
    local port = tvb(28, 2):le_uint()
    local from_port = tvb(30, 2):le_uint()
    spy:add_le(pf.port, tvb(28, 2))
    if names[port] then
        spy:add(pf.port_name, tvb(28, 2), names[port])
    end
    spy:add_le(pf.from_port, tvb(30, 2))
    spy:add(pf.from_port_name, tvb(30, 2), port_text(from_port, names))
    spy:add_le(pf.handlers, tvb(32, 2))
    local flags = spy:add(pf.flags, tvb(34, 1))
    flags:add(pf.malformed, tvb(34, 1))
    if bit32.band(tvb(34, 1):uint(), 0x01) ~= 0 then
        flags:add_proto_expert_info(ex.malformed)
    end
    spy:add_le(pf.name_count, tvb(36, 2))

    local mtype, fields = dissect_record(tvb, root, header_length, names)
    dissect_names(tvb, root, header_length + kRecordSize, name_count)
    local arrival = arrivals[tvb(5, 1):uint()] or "?"
    local type_text = message_types[mtype] or ("type " .. mtype)
    root:set_text(string.format("Orvane message delivery: %s, %s %s -> %s", type_text, arrival,
        port_text(from_port, names), port_text(port, names)))
    pinfo.cols.info = string.format("%s %s -> %s (%s) %s", type_text, port_text(from_port, names),
        port_text(port, names), arrival, fields)
end

DissectorTable.get("wtap_encap"):add(wtap_encaps and wtap_encaps.USER0 or wtap.USER0, orvane)
