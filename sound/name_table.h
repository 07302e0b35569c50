// The names the sound library registers at load: 174 well-known names of the runtime and the
// 13 field names of the sound service, in a fixed order, since the order decides their ids.
// Constant data only, so that the host and the benchmarks take the same table.
#ifndef ORVANE_SOUND_NAME_TABLE_H
#define ORVANE_SOUND_NAME_TABLE_H

#include <array>
#include <cstddef>

namespace ovaudio {

constexpr size_t kWellKnownNameCount = 174;
constexpr size_t kFieldNameCount = 13;

// The well-known names in registration order ("KEY" stands twice). Ports and fields of other
// services of the runtime are among them; the sound service itself uses "SoundPort", "ACTIVE"
// and "NAME".
// clang-format off
inline constexpr std::array<const char*, kWellKnownNameCount> kWellKnownNames = {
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

// The service's own field names in registration order, after the well-known names.
inline constexpr std::array<const char*, kFieldNameCount> kFieldNames = {
    "ALIAS",  "CHANNEL", "FILEHANDLE", "FILENAME", "LENGTH",     "LOOP",     "MEMORY",
    "OFFSET", "PORT",    "PRIORITY",   "Buffers",  "BufferSize", "QueueSize"};

}  // namespace ovaudio

#endif
