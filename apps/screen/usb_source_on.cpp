/*
 * Forwards the calls to libscopeusb and turns its fixed character buffers into strings. The text
 * from loadSettings goes to driver, whose table then serves status until it is handed to release.
 */
#include "apps/screen/usb_source.h"

#include <array>

#include "scope/usb.h"

namespace demo::usb {
namespace {
constexpr uint32_t kSettingsSize = 4096;
constexpr uint32_t kLineSize = 512;
}  // namespace

bool built() { return true; }

std::optional<FoundSettings> loadSettings(std::string &unreadable) {
    std::array<char, kSettingsSize> text{};
    std::array<char, kLineSize> source{};
    if (scopeusbLoadSettings(text.data(), kSettingsSize, source.data(), kLineSize) == 1)
        return FoundSettings{text.data(), source.data()};
    // The source buffer doubles as the unreadable file's name; it starts zeroed, so it reads as
    // empty if the library writes nothing.
    unreadable = source.data();
    return std::nullopt;
}

const ScopeDriver *driver(const std::string &settings, std::string &message) {
    std::array<char, kLineSize> line{};
    const ScopeDriver *table = scopeusbDriver(settings.c_str(), line.data(), kLineSize);
    if (!table) message = line.data();
    return table;
}

void release(const ScopeDriver *table) { scopeusbRelease(table); }

std::string status(const ScopeDriver *table) {
    std::array<char, kLineSize> line{};
    scopeusbStatus(table, line.data(), kLineSize);
    return line.data();
}

}  // namespace demo::usb
