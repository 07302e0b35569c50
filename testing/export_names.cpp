// Export lists' names from the build, and a library file's dynamic symbols read from its ELF
// section headers.
#include "export_names.h"

#include <cxxabi.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace orvane_testing {

std::vector<std::string> ExportNames(const char* joined) {
    std::vector<std::string> names;
    std::istringstream fields(joined);
    for (std::string name; fields >> name;) {
        names.push_back(name);
    }
    return names;
}

namespace {

// name demangled and cut before its parameter list; name itself when it is not a mangled C++
// name (the demangler would also read some plain names as encoded types).
std::string Demangled(const char* name) {
    if (std::strncmp(name, "_Z", 2) != 0) {
        return name;
    }
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || demangled == nullptr) {
        return name;
    }
    std::string text(demangled);
    std::free(demangled);
    return text.substr(0, text.find('('));
}

// The object of type T at offset in file, when it lies inside.
template <class T>
bool ReadAt(const std::vector<char>& file, uint64_t offset, T& out) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) {
        return false;
    }
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

}  // namespace

ExportedSymbols::ExportedSymbols(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    Elf64_Ehdr header{};
    if (!ReadAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64) {
        return;
    }
    for (uint16_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr symbols{};
        Elf64_Shdr strings{};
        if (!ReadAt(file, header.e_shoff + uint64_t{i} * header.e_shentsize, symbols) ||
            symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize != sizeof(Elf64_Sym) ||
            !ReadAt(file, header.e_shoff + uint64_t{symbols.sh_link} * header.e_shentsize,
                    strings) ||
            strings.sh_offset > file.size() || file.size() - strings.sh_offset < strings.sh_size) {
            continue;
        }
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol{};
            if (!ReadAt(file, symbols.sh_offset + at, symbol) || symbol.st_shndx == SHN_UNDEF ||
                symbol.st_name >= strings.sh_size) {
                continue;
            }
            const char* start = file.data() + strings.sh_offset + symbol.st_name;
            const std::string name(start, strnlen(start, strings.sh_size - symbol.st_name));
            symbolOf_.emplace(Demangled(name.c_str()), name);
        }
    }
}

std::string ExportedSymbols::Find(const std::string& name) const {
    const auto found = symbolOf_.find(name);
    return found == symbolOf_.end() ? std::string() : found->second;
}

}  // namespace orvane_testing
