/*
 * Turns single-byte text into UTF-8 one byte at a time: each byte is mapped to a code point, which
 * is then appended as one to three UTF-8 bytes. No input is rejected.
 */
#include "common/drawing/ansi_text.h"

#include <array>
#include <cstdint>

namespace scope::drawing {
namespace {

// Code page 1252 from 0x80 to 0x9F.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

char32_t codePointOf(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return kWindows1252High[byte - 0x80u];
    return byte;
}

void appendUtf8(std::string &out, char32_t codePoint) {
    const auto unit = [](char32_t bits) { return static_cast<char>(static_cast<uint8_t>(bits)); };
    if (codePoint < 0x80) {
        out += unit(codePoint);
    } else if (codePoint < 0x800) {
        out += unit(0xC0 | codePoint >> 6);
        out += unit(0x80 | (codePoint & 0x3F));
    } else {
        // Three bytes reach the table's largest values: byte 0x80 becomes 0x20AC, written as E2 82
        // AC.
        out += unit(0xE0 | codePoint >> 12);
        out += unit(0x80 | (codePoint >> 6 & 0x3F));
        out += unit(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace

std::string utf8FromAnsi(std::string_view text) {
    std::string utf8;
    // A lower bound: bytes from 0x80 on grow to two or three, and the string may then reallocate.
    utf8.reserve(text.size());
    for (const char byte : text) appendUtf8(utf8, codePointOf(static_cast<unsigned char>(byte)));
    return utf8;
}

}  // namespace scope::drawing
