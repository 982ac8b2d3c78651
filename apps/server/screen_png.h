#pragma once
// :SCREen:PNG?: the screen of a record as the demo and the viewer draw it,
// as the bytes of a PNG file. The build picks screen_png_cairo.cpp where the
// screen library draws with cairo and screen_png_none.cpp where it does not.

#include <optional>
#include <string>

#include "apps/server/scope_unit.h"

namespace server {

// The picture's size in pixels: the demo's default.
inline constexpr uint32_t kScreenPngWidth = 800;
inline constexpr uint32_t kScreenPngHeight = 600;

// The PNG file's bytes, or empty with `error` set.
std::optional<std::string> screenPng(const Record &record, std::string &error);
// The drawing's process-wide caches (fonts), released as the server ends.
void releasePictureCaches();

}  // namespace server
