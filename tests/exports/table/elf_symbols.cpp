/*
 * Loads a whole ELF file into memory and collects the names that its dynamic symbol table defines
 * for other modules. visibleSymbols checks the magic bytes and picks the 64- or 32-bit form of
 * dynamicSymbols, which walks the section headers to the symbol table and from there to its string
 * table. Headers and symbols are fetched through readAt, so one cut off by the end of the file
 * raises an exception.
 */
#include "tests/exports/table/elf_symbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace scope::test {
namespace {

template <class T>
T readAt(const std::vector<char> &file, std::size_t offset) {
    if (offset + sizeof(T) > file.size()) throw std::runtime_error("truncated ELF file");
    T value;
    // Copied, not cast in place, because an offset from the file need not be aligned for T.
    std::memcpy(&value, file.data() + offset, sizeof(T));
    return value;
}

template <class Ehdr, class Shdr, class Sym, unsigned char (*bindOf)(unsigned char)>
std::set<std::string> dynamicSymbols(const std::vector<char> &file) {
    const auto header = readAt<Ehdr>(file, 0);
    std::set<std::string> names;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const auto section = readAt<Shdr>(file, header.e_shoff + i * sizeof(Shdr));
        if (section.sh_type != SHT_DYNSYM) continue;
        // For a symbol table section, sh_link is the index of the section that holds its names.
        const auto strings = readAt<Shdr>(file, header.e_shoff + section.sh_link * sizeof(Shdr));
        for (std::size_t at = section.sh_offset;
             at + sizeof(Sym) <= section.sh_offset + section.sh_size; at += sizeof(Sym)) {
            const auto symbol = readAt<Sym>(file, at);
            const unsigned char bind = bindOf(symbol.st_info);
            // Undefined entries are imports, and local ones cannot be bound from outside the
            // library.
            if (symbol.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            const std::size_t nameAt = strings.sh_offset + symbol.st_name;
            if (nameAt >= file.size()) throw std::runtime_error("bad symbol name");
            names.insert(std::string(file.data() + nameAt));
        }
    }
    return names;
}

unsigned char bind64(unsigned char info) { return ELF64_ST_BIND(info); }
unsigned char bind32(unsigned char info) { return ELF32_ST_BIND(info); }

}  // namespace

std::set<std::string> visibleSymbols(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    const std::vector<char> file{std::istreambuf_iterator<char>(in), {}};
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0)
        throw std::runtime_error(path + " is not an ELF file");
    // Any class byte other than the 64-bit one is read as 32-bit.
    if (file[EI_CLASS] == ELFCLASS64)
        return dynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym, bind64>(file);
    return dynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, bind32>(file);
}

}  // namespace scope::test
