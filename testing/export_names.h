// What the tests that load a built library need of its export list: the names, as the build
// read them from the list, and the dynamic symbol each name stands for in the library's file.
#ifndef ORVANE_TESTING_EXPORT_NAMES_H
#define ORVANE_TESTING_EXPORT_NAMES_H

#include <map>
#include <string>
#include <vector>

namespace orvane_testing {

// The names of joined, which the build makes from an export list (orvane_export_names in
// cmake/OrvaneExportList.cmake): names separated by blanks, in the list's order.
std::vector<std::string> ExportNames(const char* joined);

// The defined dynamic symbols of the shared library file at path, found by the names an
// export list gives them: a C name is its own symbol; a C++ member ("CLASS::MEMBER") is the
// symbol whose demangled name is the member with its parameter list, as the linker's version
// script matches it.
class ExportedSymbols {
  public:
    // Empty when the file is no 64-bit ELF file with a dynamic symbol table.
    explicit ExportedSymbols(const char* path);

    // The symbol of name, or empty when the file defines none.
    std::string Find(const std::string& name) const;

  private:
    std::map<std::string, std::string> symbolOf_;  // demangled name without parameters -> symbol
};

}  // namespace orvane_testing

#endif
