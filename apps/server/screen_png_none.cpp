/*
 * Refuses every picture request with a fixed error text and has no caches to release.
 */
#include "apps/server/screen_png.h"

namespace server {

std::optional<std::string> screenPng(const Record &, std::string &error) {
    error = "this build draws no screen pictures";
    return std::nullopt;
}

void releasePictureCaches() {}

}  // namespace server
