// The export table (cmake/exports.txt) against what was built: each library
// shows exactly its exports, the headers declare every built export with the
// table's shape, and the table keeps the ordinals and Windows symbols that
// the .def files are to be made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "exports/export_table.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "scope/sim.h"
#include "scope/usb.h"
#include "tests/exports/table/elf_symbols.h"
#include "tests/exports/table/export_shape.h"

// Checked by the compiler: a header that disagrees with the table stops the build before any test
// runs. The macro takes decltype of each bare name, so the headers that declare the exports must
// be included above this line.
SCOPE_BUILT_EXPORTS(SCOPE_EXPECT_DECLARED_AS_IN_TABLE)

namespace scope::test {
namespace {

using exports::Export;
using exports::kExports;
using exports::Library;

// Copies the rows of one library in table order; a test that needs ordinal order sorts its copy.
std::vector<Export> rowsOf(Library library) {
    std::vector<Export> rows;
    std::copy_if(kExports.begin(), kExports.end(), std::back_inserter(rows),
                 [library](const Export &row) { return row.library == library; });
    return rows;
}

// One test parameter: the name ends up in the test's name and in the skip message, the path is the
// file whose symbols are read.
struct LibraryFile {
    Library library;
    const char *name;
    const char *path;
};

constexpr std::array kLibraryFiles{
    LibraryFile{Library::scopelink, "scopelink", SCOPELINK_LIBRARY},
    LibraryFile{Library::scopekit, "scopekit", SCOPEKIT_LIBRARY},
    LibraryFile{Library::scopesim, "scopesim", SCOPESIM_LIBRARY},
    LibraryFile{Library::scopeusb, "scopeusb", SCOPEUSB_LIBRARY},  // "" where not built
};

class LibraryExports : public testing::TestWithParam<LibraryFile> {};

// Every visible name is in the library's table, and every built export is
// visible; an export not built yet may be either.
TEST_P(LibraryExports, ShowExactlyTheTable) {
    // The skip returns from the test body, so visibleSymbols is not called with an empty path,
    // which it could not open.
    if (*GetParam().path == '\0') GTEST_SKIP() << "lib" << GetParam().name << " is not built here";
    const auto visible = visibleSymbols(GetParam().path);
    std::set<std::string> listed;
    for (const auto &row : rowsOf(GetParam().library)) listed.emplace(row.name);
    // Both loops use EXPECT, so one run reports all stray and missing names of a library instead
    // of stopping at the first.
    for (const auto &name : visible) EXPECT_TRUE(listed.count(name)) << "stray " << name;
    for (const auto &row : rowsOf(GetParam().library)) {
        if (row.built) {
            EXPECT_TRUE(visible.count(std::string(row.name))) << "missing " << row.name;
        }
    }
}

// GoogleTest appends this text to the test's name, so it must be unique among the parameters and
// hold only letters, digits and underscores.
std::string libraryName(const testing::TestParamInfo<LibraryFile> &library) {
    return library.param.name;
}

// With the prefix left empty, a test reads LibraryExports.ShowExactlyTheTable/scopelink.
INSTANTIATE_TEST_SUITE_P(, LibraryExports, testing::ValuesIn(kLibraryFiles), libraryName);

std::vector<unsigned> ordinalsOf(const std::vector<Export> &rows) {
    std::vector<unsigned> ordinals;
    for (const auto &row : rows) ordinals.push_back(row.ordinal);
    return ordinals;
}

// Both ends are included: range(1, 3) gives 1, 2, 3.
std::vector<unsigned> range(unsigned first, unsigned last) {
    std::vector<unsigned> numbers;
    for (unsigned n = first; n <= last; ++n) numbers.push_back(n);
    return numbers;
}

// The 39 rows are the 36 numbered from 1 and the three from 100. Comparing the sorted lists whole
// also catches a gap or an ordinal given twice, while the order of the rows in the table stays
// free.
TEST(ExportTable, ScopelinkOrdinalsOneTo36ThenReportAndDriverSeam) {
    const auto rows = rowsOf(Library::scopelink);
    ASSERT_EQ(rows.size(), 39u);
    auto ordinals = ordinalsOf(rows);
    std::sort(ordinals.begin(), ordinals.end());
    auto expected = range(1, 36);
    expected.insert(expected.end(), {100, 101, 102});
    EXPECT_EQ(ordinals, expected);
    EXPECT_EQ(exportNamed("PageGDICalls").ordinal, 100u);
    EXPECT_EQ(exportNamed("scopelinkSetDriver").ordinal, 101u);
    EXPECT_EQ(exportNamed("scopelinkSleep").ordinal, 102u);
}

// The rows are put in ordinal order first; the names must then ascend too. A new export whose name
// falls in the middle would therefore shift the ordinals after it, and the count of 23 has to
// change with it.
TEST(ExportTable, ScopekitOrdinalsFollowTheAlphabet) {
    auto rows = rowsOf(Library::scopekit);
    ASSERT_EQ(rows.size(), 23u);
    std::sort(rows.begin(), rows.end(),
              [](const Export &a, const Export &b) { return a.ordinal < b.ordinal; });
    EXPECT_EQ(ordinalsOf(rows), range(1, 23));
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const Export &a, const Export &b) { return a.name < b.name; }));
}

// An ordinal of 0 in the table stands for none.
TEST(ExportTable, SimulatorAndUsbHaveNoOrdinals) {
    for (const auto library : {Library::scopesim, Library::scopeusb})
        for (const auto &row : rowsOf(library)) EXPECT_EQ(row.ordinal, 0u) << row.name;
}

// A stdcall symbol carries the bytes of its arguments on the stack.
std::string stdcallSymbol(const Export &row) {
    // A double takes two 4-byte slots and any other argument one: two pointers and a double give 4
    // + 4 + 8 = 16, so the symbol ends in @16.
    unsigned bytes = 0;
    for (std::size_t i = 0; i < row.argumentCount; ++i)
        bytes += row.arguments[i] == exports::Type::Double ? 8u : 4u;
    return "_" + std::string(row.name) + "@" + std::to_string(bytes);
}

TEST(ExportTable, NineScopelinkSymbolsDecoratedByTheirArgumentBytes) {
    std::vector<std::string> decorated;
    for (const auto &row : kExports) {
        // A symbol equal to the plain name is undecorated and needs no check.
        if (row.win32Symbol == row.name) continue;
        decorated.emplace_back(row.name);
        EXPECT_EQ(row.library, Library::scopelink) << row.name;
        EXPECT_EQ(row.win32Symbol, stdcallSymbol(row));
    }
    // Listed in table order, since the names are gathered in one pass over the table and not
    // sorted.
    const std::vector<std::string> expected{
        "dsoReadFlash",    "dsoSetChIn",          "dsoSetDeviceAddress",
        "dsoSetLogicData", "dsoSetRamLength",     "dsoSetSampleRate",
        "dsoSetTrigIn",    "dsoSetTriggerLength", "dsoWriteFlash"};
    EXPECT_EQ(decorated, expected);
}

// The two libraries take only 32-bit slots and doubles.
TEST(ExportTable, LibraryArgumentsAreSlots) {
    for (const auto &row : kExports) {
        // Only the simulator's rows are left out, so scopeusb is held to the same argument types.
        if (row.library == Library::scopesim) continue;
        for (std::size_t i = 0; i < row.argumentCount; ++i) {
            const auto type = row.arguments[i];
            EXPECT_TRUE(type == exports::Type::U32 || type == exports::Type::I32 ||
                        type == exports::Type::Pointer || type == exports::Type::Double)
                << row.name << " argument " << i + 1;
        }
    }
}

}  // namespace
}  // namespace scope::test
