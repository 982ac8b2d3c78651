/*
 * Stands in for a drawing surface by turning each operation into one line of text for note(). The
 * create methods hand out invented handles and enter them in objects_ under names such as pen3;
 * later operations look the handle up there and log the name. Selecting a font also decides the
 * height that textExtent() reports. Deleted objects keep their entry and only lose the live mark,
 * which is what liveObjects() goes by.
 */
#include "tests/kit/recording_surface.h"

#include <cstdio>
#include <stdexcept>

namespace scope::test {
namespace {

std::string colourText(drawing::Colour colour) {
    char text[16];
    // Six lower-case hex digits with leading zeros, so 255 becomes 0000ff.
    std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(colour));
    return text;
}

std::string pointText(int32_t x, int32_t y) { return std::to_string(x) + " " + std::to_string(y); }

drawing::Object objectNumber(std::size_t number) {
    // The offset keeps number 0 from becoming a null handle; number 3 gives 0x1003.
    return reinterpret_cast<drawing::Object>(static_cast<uintptr_t>(0x1000 + number));
}

bool startsWith(const std::string &text, std::string_view prefix) {
    // substr() stops at the end of the text, so a text shorter than the prefix compares unequal
    // and nothing throws.
    return std::string_view(text).substr(0, prefix.size()) == prefix;
}

}  // namespace

RecordingSurface::RecordingSurface(int32_t characterWidth)
    : characterWidth_(characterWidth), pen0_(objectNumber(0)), font0_(objectNumber(1000000)) {
    // The two starting objects are registered like created ones, so a caller can select them again
    // when it restores the surface.
    objects_[pen0_] = {"pen0"};
    objects_[font0_] = {"font0"};
}

std::vector<std::string> RecordingSurface::liveObjects() const {
    std::vector<std::string> live;
    for (const auto &[object, record] : objects_)
        if (record.live && object != pen0_ && object != font0_) live.push_back(record.name);
    return live;
}

drawing::Object RecordingSurface::create(const std::string &kind, std::string description,
                                         int32_t fontHeight) {
    const drawing::Object object = objectNumber(nextNumber_);
    // The handle above and this name must use the same number, so the increment comes with the
    // second use. One counter serves all kinds: at 3, a brush becomes handle 0x1003 and brush3,
    // and the next pen is pen4.
    const std::string name = kind + std::to_string(nextNumber_++);
    objects_[object] = {name, fontHeight};
    note(description + " -> " + name);
    return object;
}

const RecordingSurface::Record &RecordingSurface::recordOf(drawing::Object object) const {
    const auto found = objects_.find(object);
    if (found == objects_.end()) throw std::logic_error("not an object of this surface");
    return found->second;
}

std::string RecordingSurface::nameOf(drawing::Object object) const { return recordOf(object).name; }

drawing::Object RecordingSurface::createPen(drawing::PenStyle style, int32_t width,
                                            drawing::Colour colour) {
    const char *styleName = style == drawing::PenStyle::Solid ? "solid"
                            : style == drawing::PenStyle::Dot ? "dot"
                                                              : "other";
    return create("pen", std::string("createPen ") + styleName + " " + std::to_string(width) + " " +
                             colourText(colour));
}

drawing::Object RecordingSurface::createFont(int32_t height, const char *face) {
    // The height is passed on as well as logged, because textExtent() needs it later.
    return create("font", "createFont " + std::to_string(height) + " " + face, height);
}

drawing::Object RecordingSurface::createSolidBrush(drawing::Colour colour) {
    return create("brush", "createSolidBrush " + colourText(colour));
}

drawing::Object RecordingSurface::createPolygonRegion(
    const std::array<drawing::Point, 4> &corners) {
    std::string description = "createPolygonRegion ";
    for (std::size_t i = 0; i < corners.size(); ++i) {
        if (i) description += ", ";
        description += pointText(corners[i].x, corners[i].y);
    }
    return create("region", description);
}

drawing::Object RecordingSurface::select(drawing::Object object) {
    const std::string name = nameOf(object);
    // The kind is read from the name's prefix, so the names given in create() and the constructor
    // must keep starting with pen or font. Brushes and regions throw.
    std::string *selected = nullptr;
    if (startsWith(name, "pen")) selected = &selectedPen_;
    if (startsWith(name, "font")) selected = &selectedFont_;
    if (!selected) throw std::logic_error("only pens and fonts are selected: " + name);
    const std::string previous = *selected;
    *selected = name;
    note("select " + name + " -> " + previous);
    // Only the name of the selection is kept, so the handle to return is found by searching for
    // it. This works because the number makes each name unique.
    for (const auto &[candidate, record] : objects_)
        if (record.name == previous) return candidate;
    return nullptr;
}

void RecordingSurface::deleteObject(drawing::Object object) {
    auto found = objects_.find(object);
    if (found == objects_.end()) throw std::logic_error("delete of an unknown object");
    // The entry is kept, so the name can still be logged below and by later lookups.
    found->second.live = false;
    note("delete " + found->second.name);
}

void RecordingSurface::moveTo(int32_t x, int32_t y) { note("moveTo " + pointText(x, y)); }

void RecordingSurface::lineTo(int32_t x, int32_t y) { note("lineTo " + pointText(x, y)); }

void RecordingSurface::rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    note("rectangle " + pointText(left, top) + " " + pointText(right, bottom));
}

drawing::Extent RecordingSurface::textExtent(std::string_view text) {
    int32_t height = 0;
    for (const auto &[object, record] : objects_)
        if (record.name == selectedFont_) height = record.fontHeight;
    const auto setWidth = textWidths_.find(text);
    // A width set for exactly this text wins; otherwise each char counts the same, so 4 chars at a
    // character width of 6 give 24.
    const int32_t width = setWidth != textWidths_.end()
                              ? setWidth->second
                              : characterWidth_ * static_cast<int32_t>(text.size());
    const drawing::Extent extent{width, height};
    note("textExtent " + std::string(text) + " -> " + pointText(extent.width, extent.height));
    return extent;
}

void RecordingSurface::textOut(int32_t x, int32_t y, std::string_view text) {
    note("textOut " + pointText(x, y) + " " + std::string(text));
}

void RecordingSurface::fillRegion(drawing::Object region, drawing::Object brush) {
    note("fillRegion " + nameOf(region) + " " + nameOf(brush));
}

// Keeps the log's order. The space after the name makes the whole first word match, so "text"
// picks neither textOut nor textExtent lines. A name listed twice keeps its lines twice.
std::vector<std::string> operations(const std::vector<std::string> &log,
                                    std::initializer_list<std::string_view> names) {
    std::vector<std::string> kept;
    for (const std::string &line : log)
        for (std::string_view name : names)
            if (startsWith(line, std::string(name) + " ")) kept.push_back(line);
    return kept;
}

}  // namespace scope::test
