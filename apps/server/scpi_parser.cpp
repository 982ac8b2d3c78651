/*
 * Splits one line of SCPI text into program units, each with a header path, a query flag and
 * parameters. parseLine cuts the line at semicolons outside strings, gives the first word of each
 * unit to parseHeader and the rest to parseParameters, and carries the header path over to the
 * next unit. The first fault ends the parse, but units read before it stay in the message beside
 * the error. Whether a command exists is not decided here; namesNode compares a word with a
 * command's pattern.
 */
#include "apps/server/scpi_parser.h"

#include <cctype>
#include <charconv>

namespace scpi {
namespace {

// The parser's own cap on a suffix; the commands check their own ranges.
constexpr uint32_t kLargestSuffix = 1'000'000;

bool isSpace(char c) { return c == ' ' || c == '\t'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

QueuedError fault(Error error, std::string detail) { return {error, std::move(detail)}; }

// Where the unit starting at `from` ends: the next ";" outside a string.
// Empty when a string is left open.
std::optional<std::size_t> unitEnd(std::string_view line, std::size_t from) {
    char quote = 0;
    for (std::size_t i = from; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;  // a doubled quote reopens at once
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            return i;
        }
    }
    if (quote) return std::nullopt;
    return line.size();
}

// A quoted string, its doubled quotes made single; empty when anything but
// blanks follows the closing quote.
std::optional<std::string> unquote(std::string_view text) {
    // The text must not be empty and must begin with its quote, which the caller has checked.
    // "a""b" yields a"b.
    const char quote = text.front();
    std::string value;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] != quote) {
            value += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == quote) {
            value += quote;
            ++i;
            continue;
        }
        if (!trimmed(text.substr(i + 1)).empty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// Refuses control characters, bytes from 0x7F up, and a quote inside an unquoted value, such as
// 5"V.
bool printableToken(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\'') return false;
    }
    return true;
}

std::optional<QueuedError> parseParameters(std::string_view text, ProgramUnit &unit) {
    if (trimmed(text).empty()) return std::nullopt;
    std::size_t start = 0;
    while (true) {
        // The next "," outside a string.
        std::size_t end = start;
        char quote = 0;
        for (; end < text.size(); ++end) {
            const char c = text[end];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == ',') {
                break;
            }
        }
        const std::string_view field = trimmed(text.substr(start, end - start));
        // Both "1,,2" and "1," end here: after a final comma the loop runs once more, on an empty
        // field.
        if (field.empty()) return fault(Error::MissingParameter, "empty parameter");
        Parameter parameter;
        if (field.front() == '"' || field.front() == '\'') {
            auto value = unquote(field);
            if (!value) return fault(Error::Syntax, "unterminated or trailing text after a string");
            parameter = {Parameter::Kind::String, std::move(*value)};
        } else if (field.front() == '#') {
            // Kept as written, with its "#"; nothing is decoded here.
            parameter = {Parameter::Kind::Block, std::string(field)};
        } else {
            if (!printableToken(field)) return fault(Error::Syntax, "invalid character");
            parameter = {Parameter::Kind::Token, std::string(field)};
        }
        unit.parameters.push_back(std::move(parameter));
        if (end >= text.size()) return std::nullopt;
        start = end + 1;
    }
}

// "CHAN2" and the like: letters first, then letters, digits or "_".
bool validMnemonic(std::string_view word) {
    if (word.empty() || !isLetter(word.front())) return false;
    for (const char c : word) {
        if (!isLetter(c) && !isDigit(c) && c != '_') return false;
    }
    return true;
}

std::optional<QueuedError> parseHeader(std::string_view header, ProgramUnit &unit,
                                       const std::vector<Mnemonic> &currentPath) {
    if (!header.empty() && header.back() == '?') {
        unit.query = true;
        header.remove_suffix(1);
    }
    // A common command ignores the current path, and digits in its name stay part of the name.
    if (!header.empty() && header.front() == '*') {
        unit.common = true;
        const std::string_view name = header.substr(1);
        if (name.empty() || !validMnemonic(name))
            return fault(Error::Syntax, "invalid common command header");
        std::string upperName;
        for (const char c : name) upperName += upper(c);
        unit.path.push_back({upperName, std::nullopt});
        return std::nullopt;
    }
    const bool absolute = !header.empty() && header.front() == ':';
    if (absolute) header.remove_prefix(1);
    // A header without a leading colon continues from the previous unit's path: after "CHAN1:SCAL
    // 1", "OFFS 0" is read as CHAN1:OFFS.
    if (!absolute) unit.path = currentPath;
    for (std::size_t start = 0;;) {
        const std::size_t colon = header.find(':', start);
        const std::string_view word = header.substr(start, colon - start);
        // An empty word is refused too, which covers "A::B", a trailing colon and a lone "?".
        if (!validMnemonic(word)) return fault(Error::Syntax, "invalid header");
        Mnemonic node = splitSuffix(word);
        if (node.suffix && *node.suffix > kLargestSuffix)
            return fault(Error::SuffixOutOfRange, "suffix too large");
        unit.path.push_back(std::move(node));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    return std::nullopt;
}

}  // namespace

// "chan12" becomes CHAN with suffix 12. Without digits the suffix stays unset, which differs from
// a suffix of 0.
Mnemonic splitSuffix(std::string_view word) {
    std::size_t digits = word.size();
    while (digits > 0 && isDigit(word[digits - 1])) --digits;
    Mnemonic node;
    for (const char c : word.substr(0, digits)) node.name += upper(c);
    if (digits < word.size()) {
        uint32_t suffix = 0;
        const auto [end, error] =
            std::from_chars(word.data() + digits, word.data() + word.size(), suffix);
        // A number too big for 32 bits is replaced by one just over the cap, so that parseHeader
        // refuses it like any other large suffix.
        node.suffix = error == std::errc{} ? suffix : kLargestSuffix + 1;
    }
    return node;
}

// The capitals and digits of the pattern form the short name. "CHANnel" accepts CHAN and CHANNEL
// in either case, but nothing in between such as CHANN.
bool namesNode(std::string_view pattern, std::string_view word) {
    std::string shortForm, longForm;
    for (const char c : pattern) {
        if ((c >= 'A' && c <= 'Z') || isDigit(c)) shortForm += c;
        longForm += upper(c);
    }
    std::string given;
    for (const char c : word) given += upper(c);
    return given == shortForm || given == longForm;
}

Message parseLine(std::string_view line) {
    // Lets lines that end in CR LF through when the caller splits at LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Message message;
    std::vector<Mnemonic> currentPath;
    std::size_t start = 0;
    // The end of the line is itself a valid start: in "A;" the second round begins at 2, finds an
    // empty last unit and returns without error.
    while (start <= line.size()) {
        const auto end = unitEnd(line, start);
        if (!end) {
            message.error = fault(Error::Syntax, "string not closed");
            return message;
        }
        const std::string_view text = trimmed(line.substr(start, *end - start));
        const bool last = *end >= line.size();
        start = *end + 1;
        if (text.empty()) {
            // A blank line, or a ";" that ends the line, is no command; an
            // empty unit between two is an error.
            if (last) return message;
            message.error = fault(Error::Syntax, "empty command");
            return message;
        }
        std::size_t headerEnd = 0;
        while (headerEnd < text.size() && !isSpace(text[headerEnd])) ++headerEnd;
        ProgramUnit unit;
        if (auto error = parseHeader(text.substr(0, headerEnd), unit, currentPath)) {
            message.error = std::move(error);
            return message;
        }
        if (auto error = parseParameters(text.substr(headerEnd), unit)) {
            message.error = std::move(error);
            return message;
        }
        // Drops the last node, which exists because a parsed header has at least one. A common
        // command leaves the path alone, so in "CHAN1:SCAL 1;*OPC?;OFFS 0" the last unit is still
        // CHAN1:OFFS.
        if (!unit.common) currentPath.assign(unit.path.begin(), unit.path.end() - 1);
        message.units.push_back(std::move(unit));
        if (last) break;
    }
    return message;
}

}  // namespace scpi
