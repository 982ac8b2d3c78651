// The C API of libscopeusb (scope/usb.h).
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "scope/usb.h"
#include "usb/backend.h"
#include "usb/settings.h"

namespace scope::usb {
namespace {

// The live tables, so that a pointer the library did not hand out is refused
// rather than followed.
struct Registry {
    std::mutex mutex;
    std::map<const ScopeDriver *, std::unique_ptr<Driver>> drivers;
};

Registry &registry() {
    static Registry instance;
    return instance;
}

// Copies `text` into a caller's buffer, cut to fit; the length of all of it.
uint32_t copyOut(const std::string &text, char *out, uint32_t size) {
    if (out && size > 0) {
        const std::size_t count = std::min<std::size_t>(text.size(), size - 1u);
        std::memcpy(out, text.data(), count);
        out[count] = '\0';
    }
    return static_cast<uint32_t>(text.size());
}

const ScopeDriver *createTable(const char *text, char *message, uint32_t messageSize) {
    if (!text) {
        copyOut("no settings text", message, messageSize);
        return nullptr;
    }
    const ParsedSettings parsed = parseSettings(text);
    if (!parsed.settings) {
        copyOut(parsed.error, message, messageSize);
        return nullptr;
    }
    std::string why;
    std::unique_ptr<Driver> driver = makeDriver(*parsed.settings, why);
    if (!driver) {
        copyOut(why, message, messageSize);
        return nullptr;
    }
    copyOut("", message, messageSize);
    const ScopeDriver *table = &driver->table();
    const std::lock_guard lock(registry().mutex);
    registry().drivers.emplace(table, std::move(driver));
    return table;
}

void releaseTable(const ScopeDriver *table) {
    std::unique_ptr<Driver> released;
    {
        const std::lock_guard lock(registry().mutex);
        const auto found = registry().drivers.find(table);
        if (found == registry().drivers.end()) return;
        released = std::move(found->second);
        registry().drivers.erase(found);
    }
}

uint32_t tableStatus(const ScopeDriver *table, char *text, uint32_t size) {
    std::string status;
    {
        const std::lock_guard lock(registry().mutex);
        const auto found = registry().drivers.find(table);
        if (found != registry().drivers.end()) status = found->second->status();
    }
    return copyOut(status, text, size);
}

int loadInto(char *settings, uint32_t size, char *source, uint32_t sourceSize) {
    const LoadedSettings loaded = loadSettings();
    copyOut(loaded.found.source, source, sourceSize);
    if (loaded.result != LoadResult::Found || !settings || size == 0) return 0;
    if (copyOut(loaded.found.text, settings, size) >= size) {
        settings[0] = '\0';
        return 0;
    }
    return 1;
}

}  // namespace
}  // namespace scope::usb

SCOPE_API const ScopeDriver *scopeusbDriver(const char *settings, char *message,
                                            uint32_t messageSize) {
    return scope::usb::createTable(settings, message, messageSize);
}

SCOPE_API void scopeusbRelease(const ScopeDriver *driver) { scope::usb::releaseTable(driver); }

SCOPE_API int scopeusbLoadSettings(char *settings, uint32_t size, char *source,
                                   uint32_t sourceSize) {
    return scope::usb::loadInto(settings, size, source, sourceSize);
}

SCOPE_API uint32_t scopeusbStatus(const ScopeDriver *driver, char *text, uint32_t size) {
    return scope::usb::tableStatus(driver, text, size);
}
