// Load and unload of libovaudio.so.
#ifndef ORVANE_SOUND_LIBRARY_H
#define ORVANE_SOUND_LIBRARY_H

namespace ovaudio {

// The module name the library registers with the platform.
constexpr const char* kModuleName = "OVAUDIO";

}  // namespace ovaudio

#endif
