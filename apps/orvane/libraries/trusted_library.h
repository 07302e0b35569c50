// Loading a shared library only when no one but root or the user running orvane can have put
// it there or changed it: the file and the folder it lies in must both be owned by root or by
// that user, and neither may be writable by group or others (as ssh refuses a key whose
// permissions are loose). A library's constructors run as whoever runs orvane, so a library
// from a folder anyone can write would run anyone's code.
#ifndef ORVANE_APPS_TRUSTED_LIBRARY_H
#define ORVANE_APPS_TRUSTED_LIBRARY_H

#include <filesystem>
#include <string>

namespace orvane::calls {

// dlopen of path (symbolic links resolved) with flags, after the checks above. The check and
// the load see the same file: the folder is held open from the check on and the library is
// loaded through that descriptor, so renaming a folder above it changes nothing. Null with
// error set (one line naming the file and why) when it is refused or cannot be loaded.
void* OpenTrustedLibrary(const std::filesystem::path& path, int flags, std::string& error);

}  // namespace orvane::calls

#endif
