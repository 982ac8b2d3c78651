/*
 * Draws a widget into a texture with its window's own renderer, encodes the texture as PNG in
 * memory and writes the bytes to a file. The drawing step returns null for a widget that can't be
 * drawn now, and the saving step turns that null or a file error into a message. The texture, the
 * encoded bytes and the error are released here, so the caller owns just the returned string.
 */
#include "apps/viewer/widget_png.h"

namespace viewer {
namespace {

std::string cannotWrite(const std::string &path, const std::string &reason) {
    return "cannot write " + path + ": " + reason;
}

// The widget drawn afresh, as its parent draws it, and cut to the part of
// the parent it covers.
GdkTexture *render(GtkWidget *widget) {
    GtkWidget *parent = gtk_widget_get_parent(widget);
    GtkNative *native = gtk_widget_get_native(widget);
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    // A widget outside a window, or one not laid out yet, has no renderer or no area to cut, so it
    // ends here before a snapshot is allocated.
    if (!parent || !native || width <= 0 || height <= 0) return nullptr;
    GtkSnapshot *snapshot = gtk_snapshot_new();
    gtk_widget_snapshot_child(parent, widget, snapshot);
    GskRenderNode *node = gtk_snapshot_free_to_node(snapshot);
    // The snapshot is already consumed by the call above, and a null node means the widget drew
    // nothing.
    if (!node) return nullptr;
    const graphene_point_t corner{};
    graphene_point_t placed{};
    // The node is in the parent's coordinates, so the cut starts where the widget lies in the
    // parent; the parent's corner stands in if that can't be computed.
    if (!gtk_widget_compute_point(widget, parent, &corner, &placed)) placed = corner;
    graphene_rect_t bounds;
    graphene_rect_init(&bounds, placed.x, placed.y, static_cast<float>(width),
                       static_cast<float>(height));
    GskRenderer *renderer = gtk_native_get_renderer(native);
    GdkTexture *texture = renderer ? gsk_renderer_render_texture(renderer, node, &bounds) : nullptr;
    gsk_render_node_unref(node);
    return texture;
}

}  // namespace

std::string saveWidgetPng(GtkWidget *widget, const std::string &path) {
    GdkTexture *texture = render(widget);
    if (!texture) return cannotWrite(path, "the window has not been drawn yet");
    GBytes *png = gdk_texture_save_to_png_bytes(texture);
    g_object_unref(texture);
    gsize size = 0;
    const auto *data = static_cast<const gchar *>(g_bytes_get_data(png, &size));
    GError *error = nullptr;
    const bool written = g_file_set_contents(path.c_str(), data, static_cast<gssize>(size), &error);
    g_bytes_unref(png);
    if (written) return {};
    const std::string reason = error ? error->message : "the file could not be written";
    if (error) g_error_free(error);
    return cannotWrite(path, reason);
}

}  // namespace viewer
