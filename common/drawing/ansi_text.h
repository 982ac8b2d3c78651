#pragma once
// Text as the ANSI functions of Windows take it (code page 1252), in the
// UTF-8 that cairo draws.

#include <string>
#include <string_view>

namespace scope::drawing {

// Every byte is one character: ASCII as it is, 0x80 to 0x9F by the code
// page's table (the five unassigned ones as the control characters of the
// same number, as Windows converts them), 0xA0 to 0xFF as Latin-1.
std::string utf8FromAnsi(std::string_view text);

}  // namespace scope::drawing
