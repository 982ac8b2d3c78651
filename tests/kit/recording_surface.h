#pragma once
// A drawing surface for tests: logs every operation with its arguments, one
// line each, and hands out numbered objects ("pen1", "font2", "brush3",
// "region4"; the context's own pen and font are "pen0" and "font0").

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/drawing/drawing_surface.h"

namespace scope::test {

class RecordingSurface : public drawing::DrawingSurface {
public:
    // Text extents: each character is `characterWidth` wide, the text as high
    // as the selected font (0 for the context's own font).
    explicit RecordingSurface(int32_t characterWidth = 10);
    // Gives `text` this width from now on, whatever its characters.
    void setTextWidth(std::string text, int32_t width) { textWidths_[std::move(text)] = width; }

    // The log, e.g. "createPen dot 1 646464 -> pen1", "select pen1 -> pen0",
    // "moveTo 10 60", "lineTo 510 60", "rectangle 10 30 990 990",
    // "createFont 50 Arial Bold Italic -> font1", "textExtent TEST REPORT -> 110 50",
    // "textOut 445 50 TEST REPORT", "createSolidBrush ff00ff -> brush2",
    // "createPolygonRegion 190 713, 190 730, 300 730, 300 713 -> region3",
    // "fillRegion region3 brush2", "delete font1". Colours in 0x00BBGGRR hex.
    const std::vector<std::string> &log() const { return log_; }
    void clear() { log_.clear(); }
    // The objects selected now, "pen0" and "font0" before anything is selected.
    std::string selectedPen() const { return selectedPen_; }
    std::string selectedFont() const { return selectedFont_; }
    // Objects created and not deleted.
    std::vector<std::string> liveObjects() const;
    // The name of an object this surface handed out, e.g. "font2".
    std::string nameOf(drawing::Object object) const;

    drawing::Object createPen(drawing::PenStyle style, int32_t width,
                              drawing::Colour colour) override;
    drawing::Object createFont(int32_t height, const char *face) override;
    drawing::Object createSolidBrush(drawing::Colour colour) override;
    drawing::Object createPolygonRegion(const std::array<drawing::Point, 4> &corners) override;
    drawing::Object select(drawing::Object object) override;
    void deleteObject(drawing::Object object) override;
    void moveTo(int32_t x, int32_t y) override;
    void lineTo(int32_t x, int32_t y) override;
    void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    drawing::Extent textExtent(std::string_view text) override;
    void textOut(int32_t x, int32_t y, std::string_view text) override;
    void fillRegion(drawing::Object region, drawing::Object brush) override;

private:
    struct Record {
        std::string name;
        int32_t fontHeight = 0;
        bool live = true;
    };
    drawing::Object create(const std::string &kind, std::string description,
                           int32_t fontHeight = 0);
    const Record &recordOf(drawing::Object object) const;
    void note(std::string line) { log_.push_back(std::move(line)); }

    int32_t characterWidth_;
    std::map<std::string, int32_t, std::less<>> textWidths_;
    std::vector<std::string> log_;
    std::map<drawing::Object, Record> objects_;
    std::size_t nextNumber_ = 1;
    drawing::Object pen0_;
    drawing::Object font0_;
    std::string selectedPen_ = "pen0";
    std::string selectedFont_ = "font0";
};

// The lines of `log` that start with one of the given operation names.
std::vector<std::string> operations(const std::vector<std::string> &log,
                                    std::initializer_list<std::string_view> names);

}  // namespace scope::test
