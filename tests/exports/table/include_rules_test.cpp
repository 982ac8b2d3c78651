// The layer rules that the includes show, held against the sources: the
// simulator decodes the wire with its own model, display code does not reach
// up into the SDK cycle, and the applications see the libraries only through
// the public headers, with no include running back up their own wing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace scope::test {
namespace {

struct Include {
    std::string file;    // relative to the checkout
    std::string header;  // as the #include names it, quotes stripped
};

// The quoted includes of the sources under `folder`, except those under `except`.
std::vector<Include> quotedIncludes(std::string_view folder, std::string_view except) {
    const std::filesystem::path root(SCOPE_SOURCE_DIR);
    std::vector<Include> found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root / folder)) {
        const auto extension = entry.path().extension();
        if (extension != ".cpp" && extension != ".h") continue;
        const std::string file = std::filesystem::relative(entry.path(), root).string();
        if (!except.empty() && file.rfind(except, 0) == 0) continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            constexpr std::string_view kDirective = "#include \"";
            if (line.rfind(kDirective, 0) != 0) continue;
            const std::size_t end = line.find('"', kDirective.size());
            found.push_back({file, line.substr(kDirective.size(), end - kDirective.size())});
        }
    }
    return found;
}

bool startsWithAny(const std::string &text, std::initializer_list<std::string_view> prefixes) {
    for (std::string_view prefix : prefixes)
        if (text.rfind(prefix, 0) == 0) return true;
    return false;
}

struct Rule {
    const char *name;
    const char *folder;
    std::initializer_list<std::string_view> allowed;  // prefixes of the headers it may include
    std::string_view except = {};                     // a subfolder with a rule of its own
};

// clang-format off
const Rule kRules[] = {
    {"the simulator keeps its own model", "sim",
     {"sim/", "scope/driver.h", "scope/sim.h"}},
    {"the USB library stands behind the driver seam, apart from scopelink", "usb",
     {"usb/", "scope/abi.h", "scope/driver.h", "scope/records.h", "scope/usb.h"}, "usb/tool/"},
    {"the scopeusb tool is an application of the public headers", "usb/tool",
     {"usb/", "scope/"}},
    {"display code does not include the SDK cycle", "scopekit/display",
     {"scopekit/display/", "scopekit/record_length.h", "common/", "scope/"}},
    {"the screen library includes neither application", "apps/screen",
     {"apps/screen/", "scope/"}},
    {"the demo sees the libraries through their public headers", "apps/demo",
     {"apps/demo/", "apps/screen/", "scope/"}},
    {"the viewer includes the screen library, not the demo", "apps/viewer",
     {"apps/viewer/", "apps/screen/", "scope/"}},
};
// clang-format on

TEST(IncludeRules, EachFolderIncludesOnlyWhatItsLayerMay) {
    for (const Rule &rule : kRules) {
        const std::vector<Include> includes = quotedIncludes(rule.folder, rule.except);
        EXPECT_FALSE(includes.empty()) << rule.folder << ": no sources found";
        for (const Include &include : includes)
            EXPECT_TRUE(startsWithAny(include.header, rule.allowed))
                << rule.name << ": " << include.file << " includes \"" << include.header << '"';
    }
}

}  // namespace
}  // namespace scope::test
