// The table of well-known and field names, and their registration at load.
#include "well_known_names.h"

#include "orvane/zmpost.h"

namespace ovaudio {
namespace {

NameId gWellKnownIds[kWellKnownNameCount];
NameId gFieldIds[kFieldNameCount];
ServiceIds gIds;

// The id kept for text, found by its position in table; 0 when text is not in it. A linear
// search that runs once, at load.
template <size_t N>
NameId IdOf(const char* const (&table)[N], const NameId (&ids)[N], std::string_view text) {
    for (size_t i = 0; i < N; ++i) {
        if (text == table[i]) {
            return ids[i];
        }
    }
    return 0;
}

}  // namespace

// clang-format off
const char* const kWellKnownNames[kWellKnownNameCount] = {
    /* 1 to 10 */ "ACTIVE", "ANGLE", "AppPort", "OrvanePort", "BESTFIT", "BKBLUE", "BKGREEN", "BKRED", "BKTRANSPARENT", "CHANGECONTEXT",
    /* 11 to 20 */ "CHANGEDIRECTION", "CHECKABLE", "CHECKED", "CNAME", "COLUMN", "COLLIDABLE", "CONSTRAINED", "CONTENT", "CONTEXTID", "CURSORARROW",
    /* 21 to 30 */ "CURSORCROSS", "CURSORIBEAM", "CURSORWAIT", "CURSORNULL", "DECAL", "DEFDIR", "DEFEXT", "DEFFILE", "DEFFILTER", "DELTASPEED",
    /* 31 to 40 */ "DESTPORT", "DISTANCE", "down", "DRAGGABLE", "DX", "DY", "ENABLED", "ENTRY", "FITTOPAGE", "FLogPort",
    /* 41 to 50 */ "FONTBOLD", "FONTITALIC", "FONTNAME", "FONTPLAIN", "FONTSIZE", "FONTUNDERLINE", "FX", "HEIGHT", "ID", "INAME",
    /* 51 to 60 */ "INDEX", "INTERACTIVE", "JOBNAME", "KEY", "KeyboardPort", "LANDSCAPE", "LOCATION", "LogPort", "MCIPort", "MIDIPort",
    /* 61 to 70 */ "MESSAGE", "NAME", "NOENDANIMMSG", "NUMOFCOPIES", "PANE1", "PANE2", "PANE3", "PANE4", "PANE5", "PANE6",
    /* 71 to 80 */ "PANE7", "PATH", "PORTNAME", "PORTRAIT", "PM", "REGION", "REPEAT", "ResPort", "RMOVE", "ROW",
    /* 81 to 90 */ "RX1", "RX2", "RY1", "RY2", "SCALE", "SCENE", "SCRIPT", "SCRIPTFILE", "SECTION", "SHADOWRED",
    /* 91 to 100 */ "SHADOWGREEN", "SHADOWBLUE", "SoundPort", "SPEED", "SpeechPort", "STATION", "STRING", "SYNC", "TEXT", "TEXTBLUE",
    /* 101 to 110 */ "TEXTCENTER", "TEXTBOTTOM", "TEXTGREEN", "TEXTLEFT", "TEXTRED", "TEXTRIGHT", "TEXTSINGLELINE", "TEXTTOP", "TEXTWORDBREAK", "TEXTVCENTER",
    /* 111 to 120 */ "TimerPortSeconds", "TimerPortTick", "TRANSPARENTTEXT", "TRANSBLUE", "TRANSGREEN", "TRANSRED", "up", "UPDATED", "USESPEED", "VECTORMOVE",
    /* 121 to 130 */ "VISIBLE", "WIDTH", "X", "Y", "Z", "RKPORT", "USER", "GAME", "TIME", "DATE",
    /* 131 to 140 */ "CAPTION", "HWND", "CLEARBTN", "PRINTBTN", "HELPBTN", "SORTBTN", "FILTER", "SORT", "TOTALS", "VIEW",
    /* 141 to 150 */ "KEY", "VALUE", "COUNT", "ANIM", "ANIMLOC", "ANIMREGISTRATION", "ANIMREPEAT", "BACKGROUND", "BEGIN", "DYNO_BITMAP",
    /* 151 to 160 */ "EDIT", "END", "FOREGROUND", "FXS", "GRID", "HOME", "HOTSPOTS", "MASK", "MATRIX", "MATTE",
    /* 161 to 170 */ "NEWTON", "OCTANT", "RECTLIST", "RefCount", "SPOT", "SEQUENCE", "SOUND", "SOUNDCHANNEL", "SOUNDREPEAT", "SOUNDPRIORITY",
    /* 171 to 174 */ "TYPE", "VECTOR", "VECTORED", "VERSION",

};
// clang-format on

const char* const kFieldNames[kFieldNameCount] = {
    "ALIAS",  "CHANNEL", "FILEHANDLE", "FILENAME", "LENGTH",     "LOOP",     "MEMORY",
    "OFFSET", "PORT",    "PRIORITY",   "Buffers",  "BufferSize", "QueueSize"};

void RegisterWellKnownNames() {
    for (size_t i = 0; i < kWellKnownNameCount; ++i) {
        gWellKnownIds[i] = ZMNAMEGET(kWellKnownNames[i]);
    }
    for (size_t i = 0; i < kFieldNameCount; ++i) {
        gFieldIds[i] = ZMNAMEGET(kFieldNames[i]);
    }
    const auto known = [](std::string_view text) {
        return IdOf(kWellKnownNames, gWellKnownIds, text);
    };
    const auto field = [](std::string_view text) { return IdOf(kFieldNames, gFieldIds, text); };
    gIds = ServiceIds{
        .soundPort = known("SoundPort"),
        .active = known("ACTIVE"),
        .name = known("NAME"),
        .alias = field("ALIAS"),
        .channel = field("CHANNEL"),
        .fileHandle = field("FILEHANDLE"),
        .fileName = field("FILENAME"),
        .length = field("LENGTH"),
        .loop = field("LOOP"),
        .memory = field("MEMORY"),
        .offset = field("OFFSET"),
        .port = field("PORT"),
        .priority = field("PRIORITY"),
        .buffers = field("Buffers"),
        .bufferSize = field("BufferSize"),
        .queueSize = field("QueueSize"),
    };
}

NameId WellKnownId(size_t index) {
    return index < kWellKnownNameCount ? gWellKnownIds[index] : 0;
}

NameId FieldId(size_t index) {
    return index < kFieldNameCount ? gFieldIds[index] : 0;
}

const ServiceIds& Ids() {
    return gIds;
}

}  // namespace ovaudio
