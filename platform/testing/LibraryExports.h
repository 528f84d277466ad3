// For the tests of our shared libraries: what a built library exports, read
// from the dynamic symbol table of its file, and where the library files are.
// Header-only, for test programs.
#pragma once

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace oz::test {

// The file of library `name` (lib<name>.so) in the folder of the running test
// program, where the build puts programs and libraries alike.
inline std::filesystem::path LibraryFile(const std::string& name)
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / ("lib" + name + ".so");
}

// The names of the functions and data that the library file defines and
// exports (the defined entries of its dynamic symbol table, without the
// linker's own markers). Empty when the file is missing or not a 64-bit ELF
// library.
inline std::vector<std::string> ExportedNames(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::vector<char> bytes(in ? size_t(in.tellg()) : 0);
    in.seekg(0);
    if (!in.read(bytes.data(), std::streamsize(bytes.size())))
        bytes.clear();
    std::vector<std::string> names;
    auto fits = [&](uint64_t offset, uint64_t length) {
        return offset <= bytes.size() && length <= bytes.size() - offset;
    };
    Elf64_Ehdr header;
    if (!fits(0, sizeof header))
        return names;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shentsize != sizeof(Elf64_Shdr) || !fits(header.e_shoff, uint64_t(header.e_shnum) * sizeof(Elf64_Shdr)))
        return names;
    auto section = [&](size_t i) {
        Elf64_Shdr s;
        std::memcpy(&s, bytes.data() + header.e_shoff + i * sizeof s, sizeof s);
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= header.e_shnum)
            continue;
        const Elf64_Shdr strings = section(symbols.sh_link);
        if (!fits(symbols.sh_offset, symbols.sh_size) || !fits(strings.sh_offset, strings.sh_size))
            return names;
        for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size; at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, bytes.data() + symbols.sh_offset + at, sizeof symbol);
            const int type = ELF64_ST_TYPE(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size ||
                (type != STT_FUNC && type != STT_OBJECT && type != STT_TLS && type != STT_GNU_IFUNC))
                continue;
            const char* text = bytes.data() + strings.sh_offset + symbol.st_name;
            names.emplace_back(text, strnlen(text, strings.sh_size - symbol.st_name));
        }
    }
    return names;
}

}  // namespace oz::test
