/*
 * Turns records and settings into finished pictures: the scope screen, an XY plot and a spectrum
 * as PNG, and a report page as PDF, all through cairo. pictureContent gathers what is to be drawn,
 * the layout functions divide the picture into plot and text, and the drawing steps paint into a
 * context they are handed. The write functions own the surface, run the steps and return an empty
 * string or an error text. writePictures calls them in turn and stops at the first error, while an
 * XY plot or spectrum without data is only reported and its old file removed.
 */
#include "apps/screen/pictures.h"

#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "apps/screen/image_fill.h"
#include "apps/screen/overlay_drawing.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"

namespace demo {
namespace {

namespace fs = std::filesystem;

// The number of sample values, not the largest one: the screen's height is divided into this many
// equal rows.
constexpr uint32_t kPositions = SCOPE_SAMPLE_MAX + 1;
constexpr uint16_t kLinesMode = 1;

// ----------------------------------------------------------------- helpers

void setColour(cairo_t *context, Rgb colour) {
    cairo_set_source_rgb(context, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

TraceColor traceColour(Rgb colour) { return {colour.red, colour.green, colour.blue}; }

std::string cairoError(const fs::path &file, cairo_status_t status) {
    return "cannot write " + file.string() + ": " + cairo_status_to_string(status);
}

// Falls back to the path as given when the absolute one cannot be found. The normalising works on
// the text alone, so symbolic links stay as they are.
std::string shownPath(const fs::path &file) {
    std::error_code failed;
    const fs::path absolute = fs::absolute(file, failed);
    return failed ? file.string() : absolute.lexically_normal().string();
}

enum class Pointing { Right, Left, Down, Up };

// A filled triangle of side about `size` with its tip at (x, y).
void triangle(cairo_t *context, double x, double y, Pointing pointing, double size, Rgb colour) {
    const double half = size / 2;
    cairo_move_to(context, x, y);
    // The body lies behind the tip, and y grows downwards. With size 10 and the tip at (100, 50),
    // Right puts the other corners at (90, 45) and (90, 55), while Down puts them above the tip at
    // y = 40.
    switch (pointing) {
    case Pointing::Right:
        cairo_line_to(context, x - size, y - half);
        cairo_line_to(context, x - size, y + half);
        break;
    case Pointing::Left:
        cairo_line_to(context, x + size, y - half);
        cairo_line_to(context, x + size, y + half);
        break;
    case Pointing::Down:
        cairo_line_to(context, x - half, y - size);
        cairo_line_to(context, x + half, y - size);
        break;
    case Pointing::Up:
        cairo_line_to(context, x - half, y + size);
        cairo_line_to(context, x + half, y + size);
        break;
    }
    cairo_close_path(context);
    setColour(context, colour);
    cairo_fill(context);
}

// The y of a position 0 to 255 (a 0 V line or a trigger level), where the
// trace drawing puts the sample 255 - position.
double positionY(const Box &screen, uint16_t position) {
    // Cut to a whole pixel below the screen's top. On a screen 400 high, position 128 gives 200,
    // and position 255 gives 398 from 398.4.
    return screen.top + std::trunc(position * screen.height / kPositions);
}

// Says why a picture is not drawn, and removes the one of an earlier run.
void notDrawn(const fs::path &file, const std::string &reason) {
    // With an error code, remove does not throw on a file system error, and it returns false for a
    // file that is not there. The message therefore mentions an earlier picture only when one was
    // really deleted.
    std::error_code failed;
    const bool removed = fs::remove(file, failed);
    const std::string name = file.filename().string();
    const std::string earlier = removed ? " (removed the " + name + " of an earlier run)" : "";
    std::printf("%s not drawn: %s%s\n", name.c_str(), reason.c_str(), earlier.c_str());
}

// A source past the two channels counts as external; the bounds check also keeps the index valid.
Rgb triggerColour(uint16_t source, const std::array<Rgb, 2> &channelColours) {
    return source < channelColours.size() ? channelColours[source] : kExternalTriggerColour;
}

// Where the XY plot puts a sample X across the screen: (X + 32) / 320 of the
// width, so X = 128 lands on the middle.
constexpr double kXyAcrossOffset = 32;
// Samples 0 to 255 thus run from 0.1 to about 0.9 of the width, which leaves a strip free at
// either side.
constexpr double kXyAcrossSpan = 320;

std::vector<SettingsLine> xySettingsLines(const Options &o) {
    std::vector<SettingsLine> lines;
    // Indexed by channel below, so it needs an entry for each of the SCOPE_CHANNEL_COUNT channels.
    const char *axes[] = {"X", "Y"};
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        char text[48];
        std::snprintf(text, sizeof text, "%s %g V/div", kChannelNames[channel],
                      voltsPerDivision(voltIndexOf(o, channel)));
        lines.push_back({axes[channel], text, channel});
    }
    lines.push_back({"samples", "501 across the screen", std::nullopt});
    lines.push_back({"timebase", std::to_string(o.timebase), std::nullopt});
    return lines;
}

// ----------------------------------------------------------------- text

constexpr const char *kTextFace = "Liberation Sans";
constexpr double kLineSpacing = 1.6;  // line height in font sizes
constexpr double kColumnGap = 0.8;    // between label and value, in font sizes

// The advance is where the next text would start, so trailing spaces count, unlike in the inked
// width. The result holds for the font face and size set in the context at the time of the call.
double textWidth(cairo_t *context, const std::string &text) {
    cairo_text_extents_t extents;
    cairo_text_extents(context, text.c_str(), &extents);
    return extents.x_advance;
}

// A value split at its spaces into parts no wider than `room` (a single
// word may be wider) in the context's font.
std::vector<std::string> wrapped(cairo_t *context, const std::string &value, double room) {
    // Starting with one empty part keeps back() valid and gives an empty value a row of its own.
    std::vector<std::string> parts{""};
    std::size_t start = 0;
    // The bound is inclusive so that an empty value passes once. For "ab cd" the first word ends
    // at 2 and start becomes 3; no further space is found, so the second ends at 5, and start = 6
    // ends the loop.
    while (start <= value.size()) {
        const std::size_t space = std::min(value.find(' ', start), value.size());
        const std::string word = value.substr(start, space - start);
        const std::string joined = parts.back().empty() ? word : parts.back() + " " + word;
        // A part that is still empty takes its word whatever the width, so an overlong word stands
        // alone instead of leaving an empty row before it.
        if (!parts.back().empty() && textWidth(context, joined) > room) {
            parts.push_back(word);
        } else {
            parts.back() = joined;
        }
        start = space + 1;
    }
    return parts;
}

// The settings as rows of the text columns: a value too long for its
// column goes on in the rows below, without a label.
struct TextRows {
    // Rows that continue a value keep its channel, so the colour carries on although the label is
    // empty.
    std::vector<SettingsLine> rows;
    double fontSize;
    // The widest label at fontSize. Both must be scaled together, or the values would no longer
    // start right after the labels.
    double labelWidth;
};

// The font takes about 28 characters to a row, or a 24th of the box's
// height if that is less, and is smaller when the rows would not fit.
TextRows layOutRows(cairo_t *context, const Box &box, const std::vector<SettingsLine> &lines) {
    // A box 320 wide and 600 high starts with min(20, 25) = 20. The widths below are measured at
    // this size, so the caller must have chosen the font face before. The context is left at this
    // size, not at the shrunk one that is returned.
    TextRows text{{}, std::min(box.width / 16, box.height / 24), 0};
    cairo_set_font_size(context, text.fontSize);
    for (const SettingsLine &line : lines)
        text.labelWidth = std::max(text.labelWidth, textWidth(context, line.label));
    const double gap = kColumnGap * text.fontSize;
    double widest = 0;
    for (const SettingsLine &line : lines) {
        // Wrapping happens once, at the starting size. The later shrinking does not wrap again, so
        // the number of rows stays as counted here.
        const std::vector<std::string> parts =
            wrapped(context, line.value, box.width - text.labelWidth - gap);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            text.rows.push_back({i == 0 ? line.label : "", parts[i], line.channel});
            widest = std::max(widest, textWidth(context, parts[i]));
        }
    }
    // At least one row, so that an empty list does not divide by zero below.
    const double rows = static_cast<double>(std::max<std::size_t>(text.rows.size(), 1));
    const double needed = text.labelWidth + gap + widest;
    // The tighter of the two directions wins, and 1.0 keeps the text from growing. With 20 rows at
    // size 20 the text needs 20 * 1.6 * 20 = 640; a box 480 high gives 0.75, so the font becomes
    // 15. The width can be the limit when a single word is wider than its column.
    const double shrink = std::min({1.0, box.height / (rows * kLineSpacing * text.fontSize),
                                    needed > 0 ? box.width / needed : 1.0});
    text.fontSize *= shrink;
    text.labelWidth *= shrink;
    return text;
}

// ----------------------------------------------------------------- report page

// The report page is drawn on a logical page of this many units per point,
// and scaled down to A4: the page's nested frame lies a thousandth of the
// width apart, which on a page of 595 units would merge into one band.
constexpr double kA4WidthPoints = 595;
constexpr double kA4HeightPoints = 842;
constexpr double kReportUnitsPerPoint = 4;

// Positions are given in thousandths of the page and cut to whole units. On a page of 2380 by 3368
// units, x(800) is 1904 and y(14) is 47.
struct ReportPage {
    int32_t width;
    int32_t height;
    double x(double thousandths) const { return std::trunc(thousandths * width * 0.001); }
    double y(double thousandths) const { return std::trunc(thousandths * height * 0.001); }
};

// Where the page leaves room: between the banner and the channel captions,
// and the four ruled note lines (the first one after the "Note" caption).
constexpr double kReportScreenTop = 140;
constexpr double kReportScreenBottom = 690;
constexpr double kReportScreenWidth = 800;
constexpr std::array<double, 4> kNoteLines{850, 890, 930, 970};
constexpr double kFirstNoteLeft = 160;
constexpr double kNoteLeft = 50;
constexpr double kNoteRight = 950;

PanelGeometry reportScreen(const ReportPage &page) {
    // A whole number of units per division, the same in both directions, keeps the grid's cells
    // square. The screen may come out a little narrower than the width allowed.
    const auto division =
        static_cast<uint32_t>(page.x(kReportScreenWidth) / SCOPE_DIVISIONS_ACROSS);
    const auto width = static_cast<int32_t>(division * SCOPE_DIVISIONS_ACROSS);
    const auto height = static_cast<int32_t>(division * SCOPE_DIVISIONS_DOWN);
    const auto left = (page.width - width) / 2;
    // The screen is centred between the two limits: on a page 3368 high they lie at 471 and 2323,
    // so the middle is 1397. Only the width sets the size here; the limits do not shrink it.
    const auto middle =
        static_cast<int32_t>((page.y(kReportScreenTop) + page.y(kReportScreenBottom)) / 2);
    const int32_t top = middle - height / 2;
    // The right and bottom margins are what is left over, so margins and screen add up to the page
    // exactly even when the halving above rounded.
    return {static_cast<uint16_t>(page.width), static_cast<uint16_t>(page.height),
            static_cast<uint16_t>(left),       static_cast<uint16_t>(page.width - left - width),
            static_cast<uint16_t>(top),        static_cast<uint16_t>(page.height - top - height)};
}

// The settings as four lines of notes: the channels first, the rest spread
// over the other three, or over two when the cursors' readout takes the last.
std::array<std::string, kNoteLines.size()> noteTexts(const std::vector<SettingsLine> &settings,
                                                     const std::vector<SettingsLine> &cursors) {
    // The channels go to the first note and the cursors to the last; the other settings fill the
    // notes between, or up to the end without cursors.
    std::array<std::string, kNoteLines.size()> notes;
    for (const SettingsLine &line : cursors)
        notes.back() += (notes.back().empty() ? "" : ";   ") + line.label + " " + line.value;
    const std::size_t settingLines = notes.size() - (cursors.empty() ? 1 : 2);
    // Pointers into the caller's list, which outlives this call, so the lines are not copied.
    std::vector<const SettingsLine *> rest;
    for (const SettingsLine &line : settings) {
        if (line.channel) {
            notes[0] += (notes[0].empty() ? "" : ";   ") + line.label + " " + line.value;
        } else {
            rest.push_back(&line);
        }
    }
    // Rounded up, so the first notes fill and the last may be short: 7 lines over three notes make
    // 3, 3 and 1. The 1 added to the index below skips the channels' note.
    const std::size_t perLine = (rest.size() + settingLines - 1) / settingLines;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        std::string &note =
            notes[1 + std::min(i / std::max<std::size_t>(perLine, 1), settingLines - 1)];
        note += (note.empty() ? "" : ";   ") + rest[i]->label + " " + rest[i]->value;
    }
    return notes;
}

void drawNotes(cairo_t *context, const ReportPage &page, const std::vector<SettingsLine> &settings,
               const std::vector<SettingsLine> &cursors) {
    const auto notes = noteTexts(settings, cursors);
    cairo_save(context);
    cairo_select_font_face(context, "Liberation Serif", CAIRO_FONT_SLANT_ITALIC,
                           CAIRO_FONT_WEIGHT_NORMAL);
    // 47 units on the report page, a little under 12 points once scaled down.
    const double size = page.y(14);
    cairo_set_source_rgb(context, 0, 0, 0);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // The first line starts further right, behind the printed caption, and so has less room
        // than the others.
        const double left = page.x(i == 0 ? kFirstNoteLeft : kNoteLeft) + page.x(8);
        const double room = page.x(kNoteRight) - left;
        // Set anew for each note, because the one before may have been shrunk, and the width has
        // to be measured at full size.
        cairo_set_font_size(context, size);
        const double width = textWidth(context, notes[i]);
        // A note 1200 wide in a room of 900 is drawn at three quarters of the size, so it ends at
        // the right limit instead of running past it.
        if (width > room) cairo_set_font_size(context, size * room / width);
        // The baseline lies a little above the ruled line, so that the letters do not stand on it.
        cairo_move_to(context, left, page.y(kNoteLines[i]) - page.y(4));
        cairo_show_text(context, notes[i].c_str());
    }
    cairo_restore(context);
}

// ----------------------------------------------------------------- spectrum

// The SDK's grid colour, so that the spectrum's grid reads like the screen's.
constexpr Rgb kGridColour{100, 100, 100};
constexpr double kGridDots[] = {1, 2};
constexpr double kHighestAxisTop = 60;
constexpr double kLowestAxisTop = -60;
constexpr double kAxisTopMargin = 5;  // dB above the peak, at least

// Where a frequency and a level land on the plot.
struct SpectrumScale {
    // The band is the frequency at the plot's right edge and must be above zero, as x divides by
    // it.
    Box plot;
    double band;
    LevelAxis levels;
    double x(double hertz) const { return plot.left + hertz / band * plot.width; }
    double y(double decibels) const {
        // A level off the axis is drawn on its nearer edge, so a very faint bin runs along the
        // bottom instead of far below the plot. On an axis from 20 to -60, level 0 then lands a
        // quarter of the way down.
        const double level = std::clamp(decibels, levels.bottom, levels.top);
        return plot.top + (levels.top - level) / (levels.top - levels.bottom) * plot.height;
    }
};

void showText(cairo_t *context, const std::string &text, double x, double y, double alignAcross) {
    cairo_move_to(context, x - alignAcross * textWidth(context, text), y);
    cairo_show_text(context, text.c_str());
}

std::string levelLabel(double decibels) {
    char text[16];
    std::snprintf(text, sizeof text, "%g", decibels);
    return text;
}

// Dotted lines at every 10 dB and every frequency tick, with their labels
// left of and below the plot.
void drawSpectrumGrid(cairo_t *context, const SpectrumScale &scale, double fontSize) {
    const Box &plot = scale.plot;
    cairo_save(context);
    cairo_set_line_width(context, 1);
    // The dash takes effect when the path is stroked, so all grid lines gathered below are dotted
    // by the one stroke that ends them.
    cairo_set_dash(context, kGridDots, std::size(kGridDots), 0);
    setColour(context, kGridColour);
    for (double level = scale.levels.bottom; level <= scale.levels.top;
         level += kDecibelsPerDivision) {
        // Half a pixel past a whole one puts a line of width 1 over exactly one row of pixels; on
        // the whole number it would spread over two and look blurred.
        cairo_move_to(context, plot.left, std::round(scale.y(level)) + 0.5);
        cairo_line_to(context, plot.left + plot.width, std::round(scale.y(level)) + 0.5);
    }
    // A label ("7 kHz", "12.5 MHz") takes about 4.5 font sizes.
    const double labelsAcross = std::floor(plot.width / (4.5 * fontSize));
    // A plot 600 wide at font size 12 has room for 11 labels, held to 10 steps. A very narrow plot
    // has room for none, and the lower bound of 1 then keeps frequencyTickStep from dividing by
    // zero.
    const double step = frequencyTickStep(scale.band, std::clamp(labelsAcross, 1.0, 10.0));
    // The small allowance keeps the last tick when repeated adding has carried it just past the
    // band. The label loop uses the same bound, so lines and labels match.
    for (double hertz = 0; hertz <= scale.band * (1 + 1e-9); hertz += step) {
        cairo_move_to(context, std::round(scale.x(hertz)) + 0.5, plot.top);
        cairo_line_to(context, std::round(scale.x(hertz)) + 0.5, plot.top + plot.height);
    }
    cairo_stroke(context);
    // Back to a solid line for the frame, which is why the grid had to be stroked first.
    cairo_set_dash(context, nullptr, 0, 0);
    cairo_rectangle(context, plot.left + 0.5, plot.top + 0.5, plot.width - 1, plot.height - 1);
    cairo_stroke(context);
    cairo_select_font_face(context, kTextFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(context, fontSize);
    setColour(context, kLabelColour);
    // The labels need a pass of their own, since the stroke above paints its whole path in one
    // colour.
    for (double level = scale.levels.bottom; level <= scale.levels.top;
         level += kDecibelsPerDivision) {
        showText(context, levelLabel(level), plot.left - fontSize * 0.4,
                 scale.y(level) + fontSize * 0.35, 1);
    }
    showText(context, "dBV", plot.left - fontSize * 0.4, plot.top - fontSize * 0.6, 1);
    // The label at 0 starts at the plot's edge instead of being centred on it, which keeps it from
    // reaching left under the level labels.
    for (double hertz = 0; hertz <= scale.band * (1 + 1e-9); hertz += step) {
        showText(context, formatHertz(hertz), scale.x(hertz),
                 plot.top + plot.height + fontSize * 1.3, hertz == 0 ? 0 : 0.5);
    }
    cairo_restore(context);
}

// The bins joined by lines, with a faint fill down to the axis's bottom.
void drawSpectrumTrace(cairo_t *context, const SpectrumScale &scale, const Spectrum &spectrum,
                       Rgb colour) {
    cairo_save(context);
    // The clip keeps the line's thickness and its round joins inside the plot at the edges. It
    // lasts until the restore at the end.
    cairo_rectangle(context, scale.plot.left, scale.plot.top, scale.plot.width, scale.plot.height);
    cairo_clip(context);
    // With no current point the first line_to acts as a move_to, so bin 0 needs no special case.
    // The path must be empty on entry, and the spectrum needs at least one bin, since binCount() -
    // 1 is used below.
    for (std::size_t bin = 0; bin < spectrum.binCount(); ++bin) {
        cairo_line_to(context, scale.x(spectrum.frequencyOf(bin)),
                      scale.y(decibelsVolt(spectrum.volts[bin])));
    }
    setColour(context, colour);
    cairo_set_line_width(context, 1.5);
    cairo_set_line_join(context, CAIRO_LINE_JOIN_ROUND);
    // The path is kept for the fill. Stroking before the corners at the bottom are added leaves
    // the sides and the base of the filled area without an outline.
    cairo_stroke_preserve(context);
    const double bottom = scale.plot.top + scale.plot.height;
    cairo_line_to(context, scale.x(spectrum.frequencyOf(spectrum.binCount() - 1)), bottom);
    cairo_line_to(context, scale.x(0), bottom);
    cairo_close_path(context);
    // Mostly transparent, so the grid stays visible through the fill.
    cairo_set_source_rgba(context, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                          0.15);
    cairo_fill(context);
    cairo_restore(context);
}

// A triangle over the peak's bin and its frequency above it, kept on the plot.
void drawPeakMark(cairo_t *context, const SpectrumScale &scale, const Spectrum &spectrum,
                  double fontSize) {
    // Reads the bin at the peak's index, so the spectrum must not be empty.
    const double x = scale.x(spectrum.frequencyOf(spectrum.peak));
    const double y = scale.y(decibelsVolt(spectrum.volts[spectrum.peak]));
    const double size = fontSize * 0.8;
    cairo_save(context);
    triangle(context, x, y - 3, Pointing::Down, size, kTextColour);
    cairo_select_font_face(context, kTextFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(context, fontSize);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f Hz", spectrum.frequencyOf(spectrum.peak));
    const double width = textWidth(context, text);
    // Centred over the peak but kept 2 pixels inside the plot: a peak near 0 Hz would otherwise
    // push half its label over the level labels.
    const double left = std::clamp(x - width / 2, scale.plot.left + 2,
                                   scale.plot.left + scale.plot.width - width - 2);
    // At font size 12 the text sits 3 + 9.6 + 4.8 = 17.4 above the peak's level. For a peak close
    // to the top it is held 13.2 below the plot's upper edge instead.
    const double baseline =
        std::max(y - 3 - size - fontSize * 0.4, scale.plot.top + fontSize * 1.1);
    setColour(context, kTextColour);
    cairo_move_to(context, left, baseline);
    cairo_show_text(context, text);
    cairo_restore(context);
}

}  // namespace

// ----------------------------------------------------------------- content

PictureContent pictureContent(const Options &o, std::span<const uint16_t> ch1,
                              std::span<const uint16_t> ch2, const SampleRate &rate) {
    // Fills in what follows from the options and the records. The cursors, the overlays and the
    // spectrum are left as they are by default, for the caller to add.
    PictureContent content;
    const std::span<const uint16_t> records[] = {ch1, ch2};
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        content.positions[channel] = positionOf(o, channel);
        // A channel that is not digitised keeps its position, but its trace and XY samples stay
        // empty, and the drawing steps take that as hidden.
        if (!digitised(o, channel)) continue;
        const std::vector<uint16_t> display = displayBuffer(o, screenSamples(records[channel]));
        content.traces[channel] = traceOf(o, display);
        content.xy[channel] = xySamples(o, display);
        // Over-range is looked for in the samples read, not just in those shown on the screen. The
        // count is capped at the record's size because first() must not be asked for more than the
        // span holds.
        const std::span<const uint16_t> read = records[channel];
        content.overRange[channel] =
            overRangeOf(read.first(std::min<std::size_t>(read.size(), samplesRead(o))));
    }
    content.settings = settingsLines(o, rate);
    // Works on the finished settings lines, so it has to follow settingsLines.
    markOverRange(content.settings, content.overRange);
    content.xySettings = xySettingsLines(o);
    // The source is compared with the channel count first, which keeps both digitised and the
    // index into records below within range. Any other source hands triggerMark an empty record.
    const bool channelSource =
        o.triggerSource < SCOPE_CHANNEL_COUNT && digitised(o, o.triggerSource);
    content.trigger = triggerMark(
        o, channelSource ? screenSamples(records[o.triggerSource]) : std::vector<uint16_t>{});
    content.triggerSource = o.triggerSource;
    return content;
}

// ----------------------------------------------------------------- canvases

PngCanvas::PngCanvas(PictureSize size)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(size.width),
                                          static_cast<int>(size.height))),
      context_(cairo_create(surface_)) {}

// The context holds a reference of its own to the surface, so the image is freed only once both
// are released.
PngCanvas::~PngCanvas() {
    cairo_destroy(context_);
    cairo_surface_destroy(surface_);
}

// Cairo objects keep their first error and ignore later drawing, so one look at the surface and
// the context here covers all the steps before. The file is written only when both are in order.
std::string PngCanvas::save(const fs::path &file) const {
    cairo_surface_flush(surface_);
    cairo_status_t status = cairo_surface_status(surface_);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_status(context_);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png(surface_, file.c_str());
    return status == CAIRO_STATUS_SUCCESS ? std::string() : cairoError(file, status);
}

// ----------------------------------------------------------------- layout

ScreenLayout screenLayout(PictureSize size) {
    // For 1000 by 600 the margin is 18 and the text column 280, which leaves 684 across and 564
    // down for the divisions. The smaller share, cut to whole pixels, becomes the side of a
    // division, so its cells are square.
    const double width = size.width, height = size.height;
    const double margin = std::max(12.0, std::round(std::min(width, height) * 0.03));
    const double textWidth = std::round(width * 0.28);
    const double division =
        std::floor(std::min((width - textWidth - 2 * margin) / SCOPE_DIVISIONS_ACROSS,
                            (height - 2 * margin) / SCOPE_DIVISIONS_DOWN));
    // The screen stands at the left margin and is centred from top to bottom, as the width may
    // have limited its size.
    const Box screen{margin, std::floor((height - division * SCOPE_DIVISIONS_DOWN) / 2),
                     division * SCOPE_DIVISIONS_ACROSS, division * SCOPE_DIVISIONS_DOWN};
    const double textLeft = screen.left + screen.width + 2 * margin;
    // Cuts to the 16 bits of the geometry's fields, so a picture's side must not exceed 65535.
    const auto field = [](double value) { return static_cast<uint16_t>(value); };
    // The geometry takes the whole picture and the margins on its four sides, while the box beside
    // it gives the same screen by corner and size. The two must agree, because the grid and traces
    // use the first and the marks use the second.
    return {
        {field(width), field(height), field(screen.left), field(width - screen.left - screen.width),
         field(screen.top), field(height - screen.top - screen.height)},
        screen,
        {textLeft, screen.top, width - textLeft - margin, screen.height},
        margin};
}

// For 1000 by 600 the font size is 13 and the plot starts at (63.5, 37.5), 620 wide and 518 high.
// The space at the left holds the level labels, that above the unit, and two font sizes below the
// frequencies.
SpectrumLayout spectrumLayout(PictureSize size) {
    const double width = size.width, height = size.height;
    const double margin = std::max(12.0, std::round(std::min(width, height) * 0.03));
    const double fontSize = std::max(9.0, std::round(std::min(width * 0.016, height * 0.022)));
    const double textWidth = std::round(width * 0.28);
    const double left = margin + 3.5 * fontSize, top = margin + 1.5 * fontSize;
    const Box plot{left, top, std::floor(width - textWidth - 2 * margin - left),
                   std::floor(height - margin - 2 * fontSize - top)};
    return {plot, {width - textWidth, top, textWidth - margin, plot.height}, fontSize};
}

// The top is the next full division at least 5 dB above the peak: with 10 dB to a division, -12
// gives 0 and -3 gives 10. The clamp also gives a peak of minus infinity a usable axis, and the
// bottom follows at a fixed distance.
LevelAxis levelAxis(double peakDecibels) {
    const double top = std::clamp(
        kDecibelsPerDivision * std::ceil((peakDecibels + kAxisTopMargin) / kDecibelsPerDivision),
        kLowestAxisTop, kHighestAxisTop);
    return {top, top - kLevelSpan};
}

// Takes the smallest step of 1, 2 or 5 times a power of ten that needs no more than mostSteps;
// both arguments must be above zero. For 12500 and 10 the decade is 1000: a step of 1000 makes
// 12.5 steps, so 2000 is chosen with 6.25.
double frequencyTickStep(double band, double mostSteps) {
    constexpr double kMultiples[] = {1, 2, 5};
    const double decade = std::pow(10, std::floor(std::log10(band / mostSteps)));
    for (const double multiple : kMultiples) {
        if (band / (multiple * decade) <= mostSteps) return multiple * decade;
    }
    // Reached when even five times the decade is too fine, as for 80000 and 10, where 5000 makes
    // 16 steps. Ten times the decade is then enough, since the decade was rounded down by less
    // than a factor of ten.
    return 10 * decade;
}

// ----------------------------------------------------------------- drawing steps

void paintBackground(cairo_t *context, Rgb colour) { fillWithColour(context, colour); }

void drawGraticule(cairo_t *context, const PanelGeometry &geometry) {
    sdMainPanelDrawGrid(context, &geometry);
}

// The trace is handed over as a bare pointer without a length, so it relies on Trace having the
// fixed size that the call reads.
void drawTrace(cairo_t *context, const PanelGeometry &geometry, const Trace &trace, Rgb colour) {
    const TraceColor pen = traceColour(colour);
    sdDisplayData(context, &geometry, kLinesMode, trace.data(), &pen);
}

// Unlike drawTrace, this passes no colour along.
void drawXyPlot(cairo_t *context, const PanelGeometry &geometry, const XySamples &xs,
                const XySamples &ys) {
    sdDisplayDataXYMode(context, &geometry, kLinesMode, xs.data(), ys.data());
}

void drawScreenMarks(cairo_t *context, const ScreenLayout &layout, const PictureContent &content,
                     const std::array<Rgb, 2> &channelColours) {
    const Box &screen = layout.screen;
    // The margin is at least 12, so a mark of 0.6 of it plus the gap fits beside the screen
    // without reaching the picture's edge or the text.
    const double size = layout.margin * 0.6, gap = 2;
    cairo_save(context);
    for (std::size_t channel = 0; channel < content.traces.size(); ++channel) {
        // A hidden channel gets no 0 V mark. The trigger's marks below do not depend on this, and
        // its level and its place across are each drawn only if known.
        if (!content.traces[channel]) continue;
        triangle(context, screen.left - gap, positionY(screen, content.positions[channel]),
                 Pointing::Right, size, channelColours[channel]);
    }
    const Rgb trigger = triggerColour(content.triggerSource, channelColours);
    if (content.trigger.level) {
        triangle(context, screen.left + screen.width + gap,
                 positionY(screen, *content.trigger.level), Pointing::Left, size, trigger);
    }
    if (content.trigger.across) {
        triangle(context, screen.left + std::trunc(*content.trigger.across * screen.width),
                 screen.top - gap, Pointing::Down, size, trigger);
    }
    cairo_restore(context);
}

void drawSettings(cairo_t *context, const Box &box, const std::vector<SettingsLine> &lines,
                  const std::array<Rgb, 2> &channelColours) {
    cairo_save(context);
    cairo_select_font_face(context, kTextFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // The face has to be selected first, because the layout measures with it.
    const TextRows text = layOutRows(context, box, lines);
    // Needed because the layout leaves the context at the size it measured with, which may be
    // larger than the one it returns.
    cairo_set_font_size(context, text.fontSize);
    const double valueLeft = box.left + text.labelWidth + kColumnGap * text.fontSize;
    for (std::size_t i = 0; i < text.rows.size(); ++i) {
        const SettingsLine &row = text.rows[i];
        // The first baseline lies one font size below the box's top. At size 10 the rows stand 10,
        // 26 and 42 below it.
        const double baseline =
            box.top + text.fontSize * (1 + kLineSpacing * static_cast<double>(i));
        setColour(context, kLabelColour);
        cairo_move_to(context, box.left, baseline);
        cairo_show_text(context, row.label.c_str());
        setColour(context, row.channel ? channelColours[*row.channel] : kTextColour);
        cairo_move_to(context, valueLeft, baseline);
        cairo_show_text(context, row.value.c_str());
    }
    cairo_restore(context);
}

// ----------------------------------------------------------------- pictures

void drawScopePicture(cairo_t *context, PictureSize size, const PictureContent &content) {
    // Later steps cover earlier ones: the persistence lies over the grid but under the current
    // traces, and the marks and texts come last.
    const ScreenLayout layout = screenLayout(size);
    paintBackground(context, kScreenBackground);
    drawGraticule(context, layout.geometry);
    if (content.overlays.persistence)
        drawPersistence(context, layout.screen, *content.overlays.persistence, kScreenTraceColours);
    for (std::size_t channel = 0; channel < content.traces.size(); ++channel) {
        if (content.traces[channel])
            drawTrace(context, layout.geometry, *content.traces[channel],
                      kScreenTraceColours[channel]);
    }
    drawScopeOverlays(context, size, content);
}

namespace {
// Used both for drawing the settings and for describing them in settingsInputs, so the two cannot
// drift apart.
std::vector<SettingsLine> settingsShown(const PictureContent &content) {
    return withReadout(content.settings, content.cursorReadout);
}

// Puts into one string all that the settings step takes from the content, so equal strings mean
// equal drawing at the same size. The separators keep "ab", "c" apart from "a", "bc". Whatever
// that step draws in future has to be added here too.
std::string settingsInputs(const PictureContent &content) {
    std::string text;
    for (const SettingsLine &line : settingsShown(content))
        text += line.label + '\x1f' + line.value + '\x1f' +
                (line.channel ? std::to_string(*line.channel) : "-") + '\x1e';
    return text;
}

// The same for the marks. A hidden channel's position is left out, as it draws nothing. %a writes
// the fraction's exact value, so even a change too small for a rounded decimal shows, and -1
// stands for a missing level or place.
std::string marksInputs(const PictureContent &content) {
    std::string text;
    for (std::size_t channel = 0; channel < content.traces.size(); ++channel)
        text += content.traces[channel] ? std::to_string(content.positions[channel]) + ',' : "-,";
    char trigger[64];
    std::snprintf(trigger, sizeof trigger, "%u,%d,%a", static_cast<unsigned>(content.triggerSource),
                  content.trigger.level ? int{*content.trigger.level} : -1,
                  content.trigger.across.value_or(-1.0));
    return text + trigger;
}

// The array's order is the drawing order, from the bottom up. A step with a null second member has
// no text describing its inputs, so a caller must test that member before calling it. The count
// has to match the entries: a surplus one would have a null draw function, which drawScopeOverlays
// calls unchecked.
constexpr std::array<ScopeOverlayStep, 5> kScopeOverlaySteps{{
    {[](cairo_t *context, const ScreenLayout &layout, const PictureContent &content) {
         drawOverlayTraces(context, layout.geometry, content.overlays);
     },
     nullptr},
    {[](cairo_t *context, const ScreenLayout &layout, const PictureContent &content) {
         drawOverRangeArrows(context, layout.screen, content.traces, content.overRange,
                             kScreenTraceColours);
     },
     nullptr},
    {[](cairo_t *context, const ScreenLayout &layout, const PictureContent &content) {
         drawCursors(context, layout.screen, content.cursors, kScreenTraceColours);
     },
     nullptr},
    {[](cairo_t *context, const ScreenLayout &layout, const PictureContent &content) {
         drawScreenMarks(context, layout, content, kScreenTraceColours);
     },
     marksInputs},
    {[](cairo_t *context, const ScreenLayout &layout, const PictureContent &content) {
         drawSettings(context, layout.text, settingsShown(content), kScreenTraceColours);
     },
     settingsInputs},
}};
}  // namespace

// The span points into a constant with static lifetime, so it may be kept.
std::span<const ScopeOverlayStep> scopeOverlaySteps() { return kScopeOverlaySteps; }

// Works out the layout from the size again and paints no background, so it can go over a picture
// already in the context, as long as that was drawn at the same size.
void drawScopeOverlays(cairo_t *context, PictureSize size, const PictureContent &content) {
    const ScreenLayout layout = screenLayout(size);
    for (const ScopeOverlayStep &step : kScopeOverlaySteps) step.draw(context, layout, content);
}

// Both channels' XY samples must be present, as they are used without a test here; writeXyPicture
// checks them first.
void drawXyPicture(cairo_t *context, PictureSize size, const PictureContent &content) {
    const ScreenLayout layout = screenLayout(size);
    paintBackground(context, kScreenBackground);
    drawGraticule(context, layout.geometry);
    drawXyPlot(context, layout.geometry, *content.xy[0], *content.xy[1]);
    // Where each channel's 0 V lies: CH1 along the bottom, CH2 at the left.
    const Box &screen = layout.screen;
    const double size0 = layout.margin * 0.6;
    // Samples count upwards and positions downwards. Position 100 means sample 155, which lies at
    // (155 + 32) / 320 = 0.584 of the width, so pixel 467 of 800.
    const double zeroSample = SCOPE_SAMPLE_MAX - content.positions[0];
    cairo_save(context);
    triangle(
        context,
        screen.left + std::trunc((zeroSample + kXyAcrossOffset) * screen.width / kXyAcrossSpan),
        screen.top + screen.height + 2, Pointing::Up, size0, kScreenTraceColours[0]);
    triangle(context, screen.left - 2, positionY(screen, content.positions[1]), Pointing::Right,
             size0, kScreenTraceColours[1]);
    cairo_restore(context);
    drawSettings(context, layout.text, content.xySettings, kScreenTraceColours);
}

void drawSpectrumPicture(cairo_t *context, PictureSize size, const Spectrum &spectrum,
                         const std::vector<SettingsLine> &settings) {
    const SpectrumLayout layout = spectrumLayout(size);
    // The axis follows the peak, so the highest bin has room above it unless the axis has reached
    // its upper limit. An empty spectrum has no peak to read, so the caller must rule it out.
    const SpectrumScale scale{layout.plot, spectrum.band(),
                              levelAxis(decibelsVolt(spectrum.volts[spectrum.peak]))};
    paintBackground(context, kScreenBackground);
    drawSpectrumGrid(context, scale, layout.fontSize);
    drawSpectrumTrace(context, scale, spectrum, kScreenTraceColours.at(spectrum.channel));
    drawPeakMark(context, scale, spectrum, layout.fontSize);
    drawSettings(context, layout.text, settings, kScreenTraceColours);
}

std::string writeScopePicture(const fs::path &file, PictureSize size,
                              const PictureContent &content) {
    PngCanvas canvas(size);
    drawScopePicture(canvas.context(), size, content);
    return canvas.save(file);
}

std::string writeXyPicture(const fs::path &file, PictureSize size, const PictureContent &content) {
    // Returned before a canvas is made, so a file already there is left alone.
    if (!content.xy[0] || !content.xy[1]) return "the XY plot needs both channels";
    PngCanvas canvas(size);
    drawXyPicture(canvas.context(), size, content);
    return canvas.save(file);
}

std::string writeSpectrumPicture(const fs::path &file, PictureSize size, const Spectrum &spectrum,
                                 const std::vector<SettingsLine> &settings) {
    // Guards the drawing steps, which read the peak's bin and the last bin without a test.
    if (spectrum.binCount() == 0) return "the spectrum has no bins";
    PngCanvas canvas(size);
    drawSpectrumPicture(canvas.context(), size, spectrum, settings);
    return canvas.save(file);
}

std::string writeReportPage(const fs::path &file, const PictureContent &content) {
    cairo_surface_t *surface =
        cairo_pdf_surface_create(file.c_str(), kA4WidthPoints, kA4HeightPoints);
    cairo_t *context = cairo_create(surface);
    const ReportPage page{static_cast<int32_t>(kA4WidthPoints * kReportUnitsPerPoint),
                          static_cast<int32_t>(kA4HeightPoints * kReportUnitsPerPoint)};
    // From here on all drawing is in page units, 2380 by 3368 of them, while the surface itself
    // stays at A4 in points.
    cairo_scale(context, 1 / kReportUnitsPerPoint, 1 / kReportUnitsPerPoint);
    // The page takes its outlines and its text from the context's colour.
    cairo_set_source_rgb(context, 0, 0, 0);
    PageGDICalls(context, page.width, page.height);
    const PanelGeometry screen = reportScreen(page);
    drawGraticule(context, screen);
    for (std::size_t channel = 0; channel < content.traces.size(); ++channel) {
        if (content.traces[channel])
            drawTrace(context, screen, *content.traces[channel], kReportTraceColours[channel]);
    }
    // The cursors' readout goes in separately because it has a note line to itself, unlike in the
    // scope picture, where it joins the settings.
    drawNotes(context, page, content.settings, content.cursorReadout);
    // Read before the context is destroyed, as it cannot be asked afterwards.
    cairo_status_t status = cairo_status(context);
    cairo_destroy(context);
    // Finishing writes out the rest of the PDF, so a failed write may show only now. The surface's
    // status is therefore read after this call and before the surface is released.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS ? std::string() : cairoError(file, status);
}

bool writePictures(const Options &o, const PictureContent &content) {
    const fs::path folder = o.outDir;
    // Prints the error and returns false, so that a caller can report and leave in one statement.
    const auto fail = [](const std::string &error) {
        std::fprintf(stderr, "scope_demo: %s\n", error.c_str());
        return false;
    };
    const PictureSize size = o.pictureSize;
    const fs::path scope = folder / "scope.png", xy = folder / "xy.png", fft = folder / "fft.png",
                   report = folder / "report.pdf";
    // A failure ends the run here, and pictures written by earlier steps stay on the disk.
    if (const std::string error = writeScopePicture(scope, size, content); !error.empty())
        return fail(error);
    std::printf("wrote %s (%ux%u)\n", shownPath(scope).c_str(), size.width, size.height);
    // Tested before the call, so that a missing channel leads to a notice and not to the failure
    // that writeXyPicture would return.
    if (content.xy[0] && content.xy[1]) {
        if (const std::string error = writeXyPicture(xy, size, content); !error.empty())
            return fail(error);
        std::printf("wrote %s (%ux%u)\n", shownPath(xy).c_str(), size.width, size.height);
    } else {
        notDrawn(xy, "the XY plot needs both channels");
    }
    // The spectrum is optional too; when it is absent, the content carries the reason to print.
    if (content.spectrum) {
        const std::string error =
            writeSpectrumPicture(fft, size, *content.spectrum, content.spectrumSettings);
        if (!error.empty()) return fail(error);
        std::printf("wrote %s (%ux%u)\n", shownPath(fft).c_str(), size.width, size.height);
    } else {
        notDrawn(fft, content.spectrumAbsent);
    }
    if (const std::string error = writeReportPage(report, content); !error.empty())
        return fail(error);
    std::printf("wrote %s (A4)\n", shownPath(report).c_str());
    return true;
}

// Cairo's cached fonts refer to Fontconfig's data, so they must go first. Call this only when no
// canvas or other cairo object is alive and nothing else is drawing.
void releaseFontCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace demo
