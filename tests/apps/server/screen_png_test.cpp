// :SCREen:PNG?: the screen of the last capture as a PNG block, which decodes
// to the demo's picture with the channels' traces in it.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "apps/screen/pictures.h"
#include "apps/server/screen_png.h"
#include "server_fixture.h"

namespace server::testing {
namespace {

// A read position in a PNG held in memory. The bytes are borrowed and must outlive the decoding.
struct Reading {
    const std::string *bytes;
    std::size_t at = 0;
};

// Cairo's read callback has to deliver exactly the length asked for or fail, so a truncated image
// ends as an error status on the surface. The subtraction cannot wrap, as the position never
// passes the size.
cairo_status_t readBytes(void *closure, unsigned char *data, unsigned int length) {
    auto *reading = static_cast<Reading *>(closure);
    if (reading->bytes->size() - reading->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reading->bytes->data() + reading->at, length);
    reading->at += length;
    return CAIRO_STATUS_SUCCESS;
}

using Image = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Cairo returns a surface even when decoding fails, so the caller checks its status before using
// it. The local cursor suffices because the stream is read before the call returns.
Image decodePng(const std::string &bytes) {
    Reading reading{&bytes};
    return Image(cairo_image_surface_create_from_png_stream(readBytes, &reading),
                 cairo_surface_destroy);
}

// The pixels of one colour in the image.
std::size_t pixelsOf(cairo_surface_t *image, demo::Rgb colour) {
    cairo_surface_flush(image);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    // Rows are stepped by the stride in bytes, which may be more than four times the width.
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char *data = cairo_image_surface_get_data(image);
    const uint32_t wanted =
        (uint32_t{colour.red} << 16) | (uint32_t{colour.green} << 8) | colour.blue;
    std::size_t count = 0;
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const uint32_t *>(data + y * stride);
        // The mask drops the top byte, which holds alpha or nothing. Only exact matches count, so
        // pixels blended at a trace's edge are left out.
        for (int x = 0; x < width; ++x) count += (row[x] & 0xffffffu) == wanted ? 1 : 0;
    }
    return count;
}

TEST_F(ServerFixture, ScreenPngShowsTheCapturedTraces) {
    TestClient &client = connect();
    // An empty block: one length digit, and that digit is 0.
    EXPECT_EQ(ask(client, ":SCREen:PNG?"), "#10\n");  // nothing captured yet
    const std::vector<std::string> queued = errors(client);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(codeOf(queued[0]), 207);

    // CH2 has to be off before the capture, since the picture shows what was captured.
    ask(client, ":CHAN2:DISP OFF;:DIG");
    const std::string answer = ask(client, ":SCRE:PNG?");
    ASSERT_FALSE(answer.empty());
    const Block block = parseBlock(answer);
    EXPECT_EQ(block.rest, "\n");
    const Image image = decodePng(block.bytes);
    ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image.get()), static_cast<int>(kScreenPngWidth));
    EXPECT_EQ(cairo_image_surface_get_height(image.get()), static_cast<int>(kScreenPngHeight));
    // CH1's sine is drawn; CH2, not captured, is not.
    EXPECT_GT(pixelsOf(image.get(), demo::kScreenTraceColours[0]), 500u);
    EXPECT_EQ(pixelsOf(image.get(), demo::kScreenTraceColours[1]), 0u);
    EXPECT_TRUE(errors(client).empty());
}

}  // namespace
}  // namespace server::testing
