// The driver column of the export table against scopelink's sources: an
// export marked held takes the attached driver table first in its body, the
// way the house does, and one marked none takes no table. The driver seam
// checks the other half where assertions are compiled: that every transfer
// and pause runs inside an export's use, which catches an export marked none
// that reaches the driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exports/export_table.h"

namespace scope::test {
namespace {

using exports::Driver;
using exports::Export;
using exports::kExports;
using exports::Library;

constexpr std::string_view kHouseLine = "const scope::link::DriverUse driverInUse;";

struct SourceFile {
    std::string path;  // relative to the checkout
    std::string text;
};

std::vector<SourceFile> scopelinkSources() {
    const std::filesystem::path root(SCOPE_SOURCE_DIR);
    std::vector<SourceFile> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root / "scopelink")) {
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        files.push_back({std::filesystem::relative(entry.path(), root).string(), text.str()});
    }
    return files;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The index past the bracket that closes the one at `open`, skipping
// comments and literals; npos when it is not closed.
std::size_t pastClosing(const std::string &text, std::size_t open) {
    const char opening = text[open];
    const char closing = opening == '(' ? ')' : '}';
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string::npos) return i;
        } else if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == opening) {
            ++depth;
        } else if (c == closing && --depth == 0) {
            return i + 1;
        }
    }
    return std::string::npos;
}

// The first index from `at` on that is neither blank nor in a line comment.
std::size_t skipSpaceAndComments(const std::string &text, std::size_t at) {
    for (;;) {
        if (at >= text.size()) return text.size();
        while (at < text.size() && isSpace(text[at])) ++at;
        if (text.compare(at, 2, "//") != 0) return at;
        at = text.find('\n', at);
        if (at == std::string::npos) return text.size();
    }
}

// One export's definition: the body between its braces, without them.
struct Definition {
    std::string file;
    std::string body;
};

// Every definition of `name` as an export (SCOPE_CALL name(...) { ... }) in
// the sources; declarations are skipped.
std::vector<Definition> definitionsOf(std::string_view name,
                                      const std::vector<SourceFile> &sources) {
    std::vector<Definition> found;
    for (const SourceFile &file : sources) {
        const std::string &text = file.text;
        for (std::size_t at = text.find("SCOPE_CALL"); at != std::string::npos;
             at = text.find("SCOPE_CALL", at + 1)) {
            std::size_t i = skipSpaceAndComments(text, at + std::string_view("SCOPE_CALL").size());
            if (text.compare(i, name.size(), name) != 0) continue;
            i = skipSpaceAndComments(text, i + name.size());
            if (i >= text.size() || text[i] != '(') continue;  // a longer name
            i = skipSpaceAndComments(text, pastClosing(text, i));
            if (i >= text.size() || text[i] != '{') continue;
            const std::size_t end = pastClosing(text, i);
            if (end == std::string::npos) continue;
            found.push_back({file.path, text.substr(i + 1, end - i - 2)});
        }
    }
    return found;
}

// The body's first statement, its blanks folded to one space.
std::string firstStatement(const std::string &body) {
    const std::size_t begin = skipSpaceAndComments(body, 0);
    const std::size_t end = body.find(';', begin);
    std::string statement;
    for (std::size_t i = begin; i < body.size() && i <= end; ++i) {
        if (isSpace(body[i])) {
            if (!statement.empty() && statement.back() != ' ') statement += ' ';
        } else {
            statement += body[i];
        }
    }
    return statement;
}

std::vector<Export> builtScopelinkExports() {
    std::vector<Export> rows;
    for (const Export &row : kExports)
        if (row.library == Library::scopelink && row.built) rows.push_back(row);
    return rows;
}

TEST(DriverUse, HeldExportsTakeTheTableFirstAndTheOthersTakeNone) {
    const auto sources = scopelinkSources();
    for (const Export &row : builtScopelinkExports()) {
        const auto definitions = definitionsOf(row.name, sources);
        ASSERT_EQ(definitions.size(), 1u) << row.name << " is defined once in scopelink/";
        const Definition &definition = definitions.front();
        if (row.driver == Driver::Held) {
            EXPECT_EQ(firstStatement(definition.body), kHouseLine)
                << row.name << " (" << definition.file
                << ") reaches a unit or pauses: its body begins with " << kHouseLine;
        } else {
            EXPECT_EQ(definition.body.find("DriverUse"), std::string::npos)
                << row.name << " (" << definition.file
                << ") is marked none in cmake/exports.txt but holds a driver table";
        }
    }
}

}  // namespace
}  // namespace scope::test
