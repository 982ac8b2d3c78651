// The DLLs as an application sees them through GetProcAddress: every built
// export of the table resolves by its ordinal and by its exported symbol to
// the same address; a decorated export does not resolve by its plain name;
// no internal stdcall symbol (name@N) resolves; and of the ordinals 1 to 255
// exactly those of the table's built rows resolve.

#include <windows.h>

#include <cstdio>
#include <string>

#include "exports/export_table.h"

namespace {

using scope::exports::Export;
using scope::exports::kExports;
using scope::exports::Library;
using scope::exports::Type;

constexpr const char *kDllNames[] = {"scopelink.dll", "scopekit.dll", "scopesim.dll"};
constexpr WORD kHighestOrdinalChecked = 255;

int failures = 0;

void fail(const Export &row, const char *what) {
    std::printf("FAIL %s %.*s: %s\n", kDllNames[static_cast<int>(row.library)],
                static_cast<int>(row.name.size()), row.name.data(), what);
    ++failures;
}

bool isStdcall(Library library) { return library != Library::scopesim; }

// The symbol GCC gives a __stdcall function: name@<bytes of its arguments>.
std::string stdcallSymbol(const Export &row) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < row.argumentCount; ++i) {
        bytes += row.arguments[i] == Type::Double ? 8u : 4u;
    }
    return std::string(row.name) + "@" + std::to_string(bytes);
}

void checkRow(HMODULE module, const Export &row) {
    const std::string symbol(row.win32Symbol);
    const std::string name(row.name);
    const FARPROC bySymbol = GetProcAddress(module, symbol.c_str());
    if (bySymbol == nullptr) fail(row, "does not resolve by its exported symbol");
    if (row.ordinal != 0 && GetProcAddress(module, MAKEINTRESOURCEA(row.ordinal)) != bySymbol) {
        fail(row, "resolves by its ordinal to another address than by its symbol");
    }
    if (symbol != name && GetProcAddress(module, name.c_str()) != nullptr) {
        fail(row, "a decorated export resolves by its plain name too");
    }
    if (isStdcall(row.library) && GetProcAddress(module, stdcallSymbol(row).c_str()) != nullptr) {
        fail(row, "its internal stdcall symbol is exported");
    }
}

bool tableHasOrdinal(Library library, WORD ordinal) {
    for (const Export &row : kExports) {
        if (row.built && row.library == library && row.ordinal == ordinal) return true;
    }
    return false;
}

void checkOrdinalRange(HMODULE module, Library library) {
    for (WORD ordinal = 1; ordinal <= kHighestOrdinalChecked; ++ordinal) {
        const bool resolves = GetProcAddress(module, MAKEINTRESOURCEA(ordinal)) != nullptr;
        if (resolves != tableHasOrdinal(library, ordinal)) {
            std::printf("FAIL %s: ordinal %u %s\n", kDllNames[static_cast<int>(library)],
                        static_cast<unsigned>(ordinal),
                        resolves ? "resolves but is no built row" : "does not resolve");
            ++failures;
        }
    }
}

}  // namespace

int main() {
    HMODULE modules[3] = {};
    for (int i = 0; i < 3; ++i) {
        modules[i] = LoadLibraryA(kDllNames[i]);
        if (modules[i] == nullptr) {
            std::printf("FAIL LoadLibrary(%s): error %lu\n", kDllNames[i], GetLastError());
            return 1;
        }
    }

    int checked = 0;
    for (const Export &row : kExports) {
        if (!row.built) continue;
        checkRow(modules[static_cast<int>(row.library)], row);
        ++checked;
    }
    checkOrdinalRange(modules[static_cast<int>(Library::scopelink)], Library::scopelink);
    checkOrdinalRange(modules[static_cast<int>(Library::scopekit)], Library::scopekit);

    for (HMODULE module : modules) FreeLibrary(module);
    std::printf("%d exports checked, %d failures\n", checked, failures);
    return failures == 0 ? 0 : 1;
}
