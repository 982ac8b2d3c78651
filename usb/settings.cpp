/*
 * Turns key=value settings text into a Settings value, or into one line saying why it is refused.
 * parseSettings cuts the text into entries, finds each key's row in the kKeys table and lets that
 * row's parser check the value and write it into the Settings being filled. Rules that span
 * several keys run after the last entry, so entries may come in any order. The first failure ends
 * the parse and drops the partly filled Settings. Entries, names and values are views into the
 * caller's text, which must outlive the call, while what Settings keeps is copied.
 */
#include "usb/settings.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace scope::usb {
namespace {

constexpr std::size_t kMaxPorts = 7;  // the deepest hub chain USB allows

// The whole of `text` has to be one number that fits T. from_chars stops at the first foreign
// character, so "12x" ends short of the text and is refused, and "256" for a uint8_t comes back as
// out of range. With base 16 a 0x prefix is not understood, so callers strip it first.
template <typename T>
std::optional<T> number(std::string_view text, int base = 10) {
    T value{};
    // Refusing signs here keeps the rule the same for a signed T, where from_chars would take a
    // minus.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// number() alone would also take "1a"; the length test makes the user write 001a.
std::optional<uint16_t> fourHexDigits(std::string_view text) {
    if (text.size() != 4) return std::nullopt;
    return number<uint16_t>(text, 16);
}

// Identities read before a bad one stay in `out`, so on false the caller must discard it, as
// parseSettings does. split() keeps empty parts, so an empty value or a trailing comma yields an
// item without a colon and is refused.
bool parseIdentities(std::string_view text, std::vector<Identity> &out) {
    for (std::string_view item : split(text, ',')) {
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) return false;
        const auto vendor = fourHexDigits(item.substr(0, colon));
        // Everything after the first colon counts as the product, so a second colon makes it
        // longer than four digits and fails.
        const auto product = fourHexDigits(item.substr(colon + 1));
        if (!vendor || !product) return false;
        out.push_back({*vendor, *product});
    }
    return true;
}

bool parseByte(std::string_view text, uint8_t &out) {
    const auto value = number<uint8_t>(text);
    if (value) out = *value;
    return value.has_value();
}

// 0xNN with the direction bit `in` (0x80) set or clear, endpoint 1 to 15.
bool parseEndpoint(std::string_view text, bool in, std::optional<uint8_t> &out) {
    // Exactly four characters: 0x1 is refused and has to be written 0x01.
    if (text.size() != 4 || (text.substr(0, 2) != "0x" && text.substr(0, 2) != "0X")) return false;
    const auto value = number<uint8_t>(text.substr(2), 16);
    // With `in` true, 0x81 passes. 0x01 fails on the direction bit, 0x91 on the bits in 0x70 that
    // an endpoint address leaves clear, and 0x80 because endpoint 0 is the control endpoint.
    if (!value || ((*value & 0x80) != 0) != in || (*value & 0x70) || (*value & 0x0F) == 0)
        return false;
    out = value;
    return true;
}

bool parseFlag(std::string_view text, bool &out) {
    if (text != "0" && text != "1") return false;
    out = text == "1";
    return true;
}

// Sets either the serial or the port of `pin`. As parseSettings refuses a repeated key and each
// unit key has its own pin, no pin ends up with both.
bool parsePin(std::string_view text, Pin &pin) {
    constexpr std::string_view kSerial = "serial:";
    // Tested before the dash search, since a serial number may itself contain a dash.
    if (text.substr(0, kSerial.size()) == kSerial) {
        if (text.size() == kSerial.size()) return false;
        pin.serial = std::string(text.substr(kSerial.size()));
        return true;
    }
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) return false;
    PortPath path;
    const auto bus = number<uint8_t>(text.substr(0, dash));
    if (!bus || *bus == 0) return false;
    path.bus = *bus;
    // "1-1.4.2" gives bus 1 and ports {1, 4, 2}. The empty parts that split() keeps make "1-" and
    // "1-1..2" fail in number(), and an eighth port is refused before it is added.
    for (std::string_view port : split(text.substr(dash + 1), '.')) {
        const auto value = number<uint8_t>(port);
        if (!value || *value == 0 || path.ports.size() == kMaxPorts) return false;
        path.ports.push_back(*value);
    }
    pin.port = path;
    return true;
}

// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
bool isGuid(std::string_view text) {
    constexpr std::string_view kShape = "{........-....-....-....-............}";
    if (text.size() != kShape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        // A dot in the shape stands for one hex digit; the braces and dashes must match as they
        // are.
        if (kShape[i] == '.' ? !hex : c != kShape[i]) return false;
    }
    return true;
}

using Parser = bool (*)(std::string_view value, Settings &settings);

// One row for each accepted key. A new row is enough for the lookup, the key list in the refusal
// and the check for repeats, because these work from the table.
struct Key {
    std::string_view name;
    std::string_view form;  // what the value looks like, for the refusal
    Parser parse;
};

// Parser is a plain function pointer and cannot carry a unit index, so the index is a template
// argument. Nothing checks N against the size of pins: the unit rows below and kUnitCount have to
// change together.
template <std::size_t N>
bool parseUnit(std::string_view value, Settings &settings) {
    return parsePin(value, settings.pins[N]);
}

// clang-format off
constexpr Key kKeys[] = {
    {"ids", "VVVV:PPPP[,VVVV:PPPP...] (four hex digits each)",
     [](std::string_view v, Settings &s) { return parseIdentities(v, s.ids); }},
    {"loader_ids", "VVVV:PPPP[,VVVV:PPPP...] (four hex digits each)",
     [](std::string_view v, Settings &s) { return parseIdentities(v, s.loaderIds); }},
    {"interface", "a number from 0 to 255",
     [](std::string_view v, Settings &s) { return parseByte(v, s.interfaceNumber); }},
    {"altsetting", "a number from 0 to 255",
     [](std::string_view v, Settings &s) { return parseByte(v, s.altsetting); }},
    {"out", "0xNN, an OUT endpoint address from 0x01 to 0x0F",
     [](std::string_view v, Settings &s) { return parseEndpoint(v, false, s.outEndpoint); }},
    {"in", "0xNN, an IN endpoint address from 0x81 to 0x8F",
     [](std::string_view v, Settings &s) { return parseEndpoint(v, true, s.inEndpoint); }},
    {"timeout", "MS, milliseconds per transfer (0 waits forever)",
     [](std::string_view v, Settings &s) {
         const auto ms = number<uint32_t>(v);
         if (ms) s.timeoutMs = *ms;
         return ms.has_value();
     }},
    {"unit0", "BUS-PORT[.PORT...] or serial:TEXT", parseUnit<0>},
    {"unit1", "BUS-PORT[.PORT...] or serial:TEXT", parseUnit<1>},
    {"unit2", "BUS-PORT[.PORT...] or serial:TEXT", parseUnit<2>},
    {"unit3", "BUS-PORT[.PORT...] or serial:TEXT", parseUnit<3>},
    {"pinned_only", "0 or 1",
     [](std::string_view v, Settings &s) { return parseFlag(v, s.pinnedOnly); }},
    {"linger", "0 or 1", [](std::string_view v, Settings &s) { return parseFlag(v, s.linger); }},
    {"debug", "0 or 1", [](std::string_view v, Settings &s) { return parseFlag(v, s.debug); }},
    {"winusb", "0 or 1", [](std::string_view v, Settings &s) { return parseFlag(v, s.winusb); }},
    {"guid", "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} (hex digits)",
     [](std::string_view v, Settings &s) {
         // An empty string never passes isGuid, so later an empty guid means the key was not
         // given.
         if (isGuid(v)) s.guid = std::string(v);
         return isGuid(v);
     }},
};
// clang-format on

std::string keyList() {
    std::string list;
    for (const Key &key : kKeys) {
        if (!list.empty()) list += ", ";
        list += key.name;
    }
    return list;
}

// The entries of the text: blank-separated words outside comments.
std::vector<std::string_view> entries(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // A '#' starts a comment even straight after a word: "debug=1#x" yields the entry debug=1.
        // There is no quoting, so no value can hold a blank or a '#'.
        if (c == '#') {
            const std::size_t end = text.find('\n', i);
            i = end == std::string_view::npos ? text.size() : end;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
        } else {
            const std::size_t end = text.find_first_of(" \t\r\n#", i);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end;
            words.push_back(text.substr(i, stop - i));
            i = stop;
        }
    }
    return words;
}

ParsedSettings refused(std::string error) { return {std::nullopt, std::move(error)}; }

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        // Without a further separator `end` is npos, and the huge length is cut to the rest of the
        // text. An empty text gives one empty part, and "a," gives "a" and an empty one.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// Text that is empty or holds only comments is accepted and gives the defaults.
ParsedSettings parseSettings(std::string_view text) {
    Settings settings;
    std::vector<std::string_view> seen;
    for (std::string_view entry : entries(text)) {
        const std::size_t equals = entry.find('=');
        // The first '=' splits the entry, so a value may contain more of them. An empty value
        // passes this test but is refused by each key's parser.
        if (equals == std::string_view::npos)
            return refused("entry " + quoted(entry) + " is not key=value");
        const std::string_view name = entry.substr(0, equals);
        const std::string_view value = entry.substr(equals + 1);
        const auto key = std::find_if(std::begin(kKeys), std::end(kKeys),
                                      [name](const Key &k) { return k.name == name; });
        if (key == std::end(kKeys))
            return refused("unknown key " + quoted(name) + ": the keys are " + keyList());
        // Needed for more than clarity: a second ids= would append to the first list instead of
        // replacing it.
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            return refused("key " + quoted(name) + " is given twice");
        seen.push_back(name);
        if (!key->parse(value, settings))
            return refused("bad value " + quoted(value) + " for " + std::string(name) +
                           ": expected " + std::string(key->form));
    }
    if (settings.outEndpoint.has_value() != settings.inEndpoint.has_value())
        return refused("out and in go together: give both endpoints or neither");
    if (settings.winusb && settings.guid.empty())
        return refused("winusb=1 needs guid={...}, the device-interface GUID of the binding");
    if (!settings.winusb && !settings.guid.empty())
        return refused("guid= is the WinUSB binding's and goes with winusb=1");
    if (settings.winusb) {
        if (!settings.loaderIds.empty())
            return refused(
                "loader_ids goes with libusb only: WinUSB sees just the devices bound "
                "to its GUID, never a unit waiting for firmware");
        // Only port pins are refused here; a unit pinned by serial number passes with winusb=1.
        for (std::size_t unit = 0; unit < kUnitCount; ++unit)
            if (settings.pins[unit].port)
                return refused("unit" + std::to_string(unit) +
                               "=BUS-PORT goes with libusb only: WinUSB gives no port path, "
                               "pin the unit with unit" +
                               std::to_string(unit) + "=serial:TEXT");
    }
    return {settings, {}};
}

std::optional<std::string> refusalFor(const Settings &settings, Backend backend) {
    if (backend == Backend::Libusb && settings.winusb)
        return "winusb=1: WinUSB needs the Windows build (scopeusb.dll); this build reaches USB "
               "through libusb, with ids=";
    if (backend == Backend::Winusb && !settings.winusb)
        return "this build reaches USB through WinUSB only: give winusb=1 guid={...}, the "
               "device-interface GUID of the binding";
    return std::nullopt;
}

// The bus is left out, so the caller has to add it. to_string turns the uint8_t into an int first,
// so port 4 becomes the digit and not a control character.
std::string portText(const PortPath &path) {
    std::string text;
    for (uint8_t port : path.ports) {
        if (!text.empty()) text += '.';
        text += std::to_string(port);
    }
    return text;
}

}  // namespace scope::usb
