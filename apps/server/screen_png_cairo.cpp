/*
 * Draws a record's two channels with cairo and returns the picture as PNG bytes. screenPng rounds
 * the codes, builds the picture's content from them and the record's sample rate, draws it on a
 * canvas and streams the surface through appendBytes into a string.
 */
#include <cairo.h>

#include "apps/screen/pictures.h"
#include "apps/server/screen_png.h"

namespace server {
namespace {

// cairo calls this for each piece of the file as it is encoded; closure is the string that
// screenPng passed, and the pieces add up in order.
cairo_status_t appendBytes(void *closure, const unsigned char *data, unsigned int length) {
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<std::string> screenPng(const Record &record, std::string &error) {
    const demo::Options o = captureOptions(record.setup);
    const std::vector<uint16_t> ch1 = roundedSamples(record.codes[0]);
    const std::vector<uint16_t> ch2 = roundedSamples(record.codes[1]);
    const demo::PictureContent content =
        demo::pictureContent(o, ch1, ch2, demo::SampleRate{record.sampleRate, false});
    const demo::PictureSize size{kScreenPngWidth, kScreenPngHeight};
    const demo::PngCanvas canvas(size);
    demo::drawScopePicture(canvas.context(), size, content);
    cairo_surface_t *surface = cairo_get_target(canvas.context());
    // Finishes any pending drawing before the pixels are read.
    cairo_surface_flush(surface);
    std::string png;
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, appendBytes, &png);
    // Bytes already appended are dropped here, so a caller never gets part of a file.
    if (status != CAIRO_STATUS_SUCCESS) {
        error = std::string("the picture cannot be written: ") + cairo_status_to_string(status);
        return std::nullopt;
    }
    return png;
}

void releasePictureCaches() { demo::releaseFontCaches(); }

}  // namespace server
