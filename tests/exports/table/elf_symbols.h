#pragma once
// Reads the names a shared library makes visible: the defined global and weak
// symbols of its dynamic symbol table.

#include <set>
#include <string>

namespace scope::test {

// Throws std::runtime_error when the file is not a readable 64- or 32-bit ELF.
std::set<std::string> visibleSymbols(const std::string &path);

}  // namespace scope::test
