// Where an application's USB settings come from: the environment, then the
// user's configuration folder, then the system's.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "usb/settings.h"

namespace scope::usb {
namespace {

constexpr char kSystemFile[] = "/etc/scope/usb.conf";
constexpr char kUserFile[] = "scope/usb.conf";

// An environment variable that is set and not empty.
std::optional<std::string> variable(const char *name) {
    const char *value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> fileText(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return text.str();
}

std::optional<std::string> userFile() {
    if (auto config = variable("XDG_CONFIG_HOME")) return *config + "/" + kUserFile;
    if (auto home = variable("HOME")) return *home + "/.config/" + kUserFile;
    return std::nullopt;
}

LoadedSettings fromFile(const std::string &path, LoadResult missing) {
    if (auto text = fileText(path)) return {LoadResult::Found, {std::move(*text), path}};
    return {missing, {{}, path}};
}

}  // namespace

LoadedSettings loadSettings() {
    if (auto text = variable("SCOPE_USB")) return {LoadResult::Found, {*text, "SCOPE_USB"}};
    // A file the user names and that cannot be read is an error, not a reason
    // to fall back on another configuration.
    if (auto named = variable("SCOPE_USB_CONFIG")) return fromFile(*named, LoadResult::Unreadable);
    if (auto user = userFile()) {
        LoadedSettings loaded = fromFile(*user, LoadResult::None);
        if (loaded.result == LoadResult::Found) return loaded;
    }
    LoadedSettings system = fromFile(kSystemFile, LoadResult::None);
    if (system.result != LoadResult::Found) return {};
    return system;
}

}  // namespace scope::usb
