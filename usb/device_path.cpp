/*
 * Turns GUID text and Windows device-interface paths into typed fields, keeping no state between
 * calls. Both parsers split the text at its separators and check widths and digits before
 * converting, so malformed text yields an empty optional or an empty serial. The WinUSB driver
 * parses its GUID once, when it is made, and parses paths to filter devices by identity and to
 * read serial numbers.
 */
#include "usb/device_path.h"

#include <charconv>
#include <vector>

#include "usb/settings.h"

namespace scope::usb {
namespace {

// The whole text has to be one number that fits T: for uint16_t "f055" gives 0xF055, while "12345"
// overflows and "12g" leaves a character over, and both give nullopt.
template <typename T>
std::optional<T> hexNumber(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool allHex(std::string_view text) {
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return !text.empty();
}

// "vid_VVVV&pid_PPPP[&mi_NN]": the identity, and whether it names one
// interface of a composite device.
std::optional<Identity> identityOf(std::string_view hardware, bool &oneInterface) {
    // For "vid_f055&pid_0001&mi_00" there are three parts and `oneInterface` becomes true. The
    // prefixes are compared in lower case, so the caller lowers the text first.
    const std::vector<std::string_view> parts = split(hardware, '&');
    oneInterface = parts.size() > 2 && parts[2].substr(0, 3) == "mi_";
    if (parts.size() < 2 || parts[0].substr(0, 4) != "vid_" || parts[1].substr(0, 4) != "pid_")
        return std::nullopt;
    const std::string_view vendor = parts[0].substr(4);
    const std::string_view product = parts[1].substr(4);
    if (vendor.size() != 4 || product.size() != 4 || !allHex(vendor) || !allHex(product))
        return std::nullopt;
    // Four hex digits fit uint16_t, so neither optional is empty here.
    return Identity{*hexNumber<uint16_t>(vendor), *hexNumber<uint16_t>(product)};
}

}  // namespace

// Changes ASCII letters alone, whatever the locale, so the bytes of UTF-8 sequences stay as they
// are.
std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::optional<GuidFields> parseGuid(std::string_view text) {
    // 38 characters are 32 digits, 4 hyphens and 2 braces.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
    const std::vector<std::string_view> groups = split(text.substr(1, 36), '-');
    constexpr std::array<std::size_t, 5> kWidths = {8, 4, 4, 4, 12};
    if (groups.size() != kWidths.size()) return std::nullopt;
    for (std::size_t i = 0; i < kWidths.size(); ++i)
        if (groups[i].size() != kWidths[i] || !allHex(groups[i])) return std::nullopt;
    GuidFields guid;
    guid.data1 = *hexNumber<uint32_t>(groups[0]);
    guid.data2 = *hexNumber<uint16_t>(groups[1]);
    guid.data3 = *hexNumber<uint16_t>(groups[2]);
    // The last two groups are read as bytes in text order: "8000" and "00000000F055" become 80 00
    // 00 00 00 00 F0 55.
    const std::string tail = std::string(groups[3]) + std::string(groups[4]);
    for (std::size_t i = 0; i < guid.data4.size(); ++i)
        guid.data4[i] = *hexNumber<uint8_t>(std::string_view(tail).substr(2 * i, 2));
    return guid;
}

DevicePathParts parseDevicePath(std::string_view path) {
    // The views in `sections` point into this string, so it has to outlive them; the serial is
    // copied out.
    const std::string lower = lowerCase(path);
    constexpr std::string_view kPrefix = "\\\\?\\usb#";
    DevicePathParts parts;
    if (std::string_view(lower).substr(0, kPrefix.size()) != kPrefix) return parts;
    const std::vector<std::string_view> sections =
        split(std::string_view(lower).substr(kPrefix.size()), '#');
    bool oneInterface = false;
    parts.identity = identityOf(sections[0], oneInterface);
    // The instance of a single interface of a composite device is not the device's serial, so
    // `oneInterface` rules it out.
    if (parts.identity && !oneInterface && sections.size() >= 3 && !sections[1].empty() &&
        sections[1].find('&') == std::string_view::npos)
        parts.serial = std::string(sections[1]);
    return parts;
}

}  // namespace scope::usb
