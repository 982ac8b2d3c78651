// The DLLs as an application sees them through GetProcAddress: every built
// export of the table resolves by its ordinal and by its exported symbol to
// the same address; no internal stdcall symbol (name@N) resolves; and of the
// ordinals 1 to 255 exactly those of the table's built rows resolve.
// The exported symbol depends on the architecture: the 32-bit DLLs export
// the table's symbol, and a decorated export does not resolve by its plain
// name; x64 has one calling convention, so the 64-bit DLLs export every row
// under its plain name, and the 32-bit decorated symbols do not resolve.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "exports/export_table.h"

namespace {

using scope::exports::Export;
using scope::exports::kExports;
using scope::exports::Library;
using scope::exports::Type;

// The DLLs a Windows build makes: scopeusb.dll waits for its WinUSB backend.
constexpr Library kLibraries[] = {Library::scopelink, Library::scopekit, Library::scopesim};

bool builtHere(Library library) {
    return std::find(std::begin(kLibraries), std::end(kLibraries), library) != std::end(kLibraries);
}
constexpr WORD kHighestOrdinalChecked = 255;

const char *dllName(Library library) {
    switch (library) {
    case Library::scopelink: return "scopelink.dll";
    case Library::scopekit: return "scopekit.dll";
    case Library::scopesim: return "scopesim.dll";
    case Library::scopeusb: return "scopeusb.dll";
    }
    return "?";
}

int failures = 0;

void fail(const Export &row, const char *what) {
    std::printf("FAIL %s %.*s: %s\n", dllName(row.library), static_cast<int>(row.name.size()),
                row.name.data(), what);
    ++failures;
}

bool isStdcall(Library library) {
    return library != Library::scopesim && library != Library::scopeusb;
}

constexpr bool kSixtyFourBit = sizeof(void *) == 8;

// The symbol a row is exported under in the DLLs of this architecture.
std::string exportedSymbol(const Export &row) {
    return std::string(kSixtyFourBit ? row.name : row.win32Symbol);
}

// The symbol GCC gives a __stdcall function: name@<bytes of its arguments>.
std::string stdcallSymbol(const Export &row) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < row.argumentCount; ++i) {
        bytes += row.arguments[i] == Type::Double ? 8u : 4u;
    }
    return std::string(row.name) + "@" + std::to_string(bytes);
}

void checkRow(HMODULE module, const Export &row) {
    const std::string symbol = exportedSymbol(row);
    const std::string name(row.name);
    const std::string x86Symbol(row.win32Symbol);
    const FARPROC bySymbol = GetProcAddress(module, symbol.c_str());
    if (bySymbol == nullptr) fail(row, "does not resolve by its exported symbol");
    if (row.ordinal != 0 && GetProcAddress(module, MAKEINTRESOURCEA(row.ordinal)) != bySymbol) {
        fail(row, "resolves by its ordinal to another address than by its symbol");
    }
    if (symbol != name && GetProcAddress(module, name.c_str()) != nullptr) {
        fail(row, "a decorated export resolves by its plain name too");
    }
    if (x86Symbol != symbol && GetProcAddress(module, x86Symbol.c_str()) != nullptr) {
        fail(row, "its 32-bit decorated symbol resolves in a 64-bit DLL");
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
            std::printf("FAIL %s: ordinal %u %s\n", dllName(library),
                        static_cast<unsigned>(ordinal),
                        resolves ? "resolves but is no built row" : "does not resolve");
            ++failures;
        }
    }
}

}  // namespace

int main() {
    HMODULE modules[std::size(kLibraries)] = {};
    const auto moduleOf = [&modules](Library library) {
        return modules[static_cast<std::size_t>(library)];
    };
    for (Library library : kLibraries) {
        HMODULE &module = modules[static_cast<std::size_t>(library)];
        module = LoadLibraryA(dllName(library));
        if (module == nullptr) {
            std::printf("FAIL LoadLibrary(%s): error %lu\n", dllName(library), GetLastError());
            return 1;
        }
    }

    int checked = 0;
    for (const Export &row : kExports) {
        if (!row.built || !builtHere(row.library)) continue;
        checkRow(moduleOf(row.library), row);
        ++checked;
    }
    checkOrdinalRange(moduleOf(Library::scopelink), Library::scopelink);
    checkOrdinalRange(moduleOf(Library::scopekit), Library::scopekit);

    for (HMODULE module : modules) FreeLibrary(module);
    std::printf("%d exports checked, %d failures\n", checked, failures);
    return failures == 0 ? 0 : 1;
}
