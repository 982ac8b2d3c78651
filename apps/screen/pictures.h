#pragma once
// The demo's pictures of a capture, drawn by scopekit's and scopelink's
// display calls on cairo contexts, with the demo's own cairo drawing around
// them (background, settings text, trigger marks): the scope screen (PNG),
// the XY plot (PNG) and the report page (PDF); and CH1's spectrum from
// scopelink's FFT, drawn by the demo itself (PNG).
//
// A picture is a canvas, a layout, and a few small drawing steps, so that a
// new picture (another screen, a spectrum) is put together from the same
// steps.

#include <cairo.h>

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apps/screen/cursors.h"
#include "apps/screen/options.h"
#include "apps/screen/over_range.h"
#include "apps/screen/overlays.h"
#include "apps/screen/record_summary.h"
#include "apps/screen/screen.h"
#include "apps/screen/spectrum.h"
#include "scope/records.h"

namespace demo {

struct Rgb {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};
// The screen is dark, like an instrument's, so that the SDK's grey grid
// (100, 100, 100) and its light XY pen (100, 250, 250) read well on it.
inline constexpr Rgb kScreenBackground{12, 14, 20};
inline constexpr Rgb kLabelColour{150, 152, 160};
inline constexpr Rgb kTextColour{232, 232, 236};
inline constexpr Rgb kExternalTriggerColour{232, 232, 236};
// The traces on the dark screen: CH1 yellow, CH2 light blue.
inline constexpr std::array<Rgb, 2> kScreenTraceColours{{{255, 214, 0}, {64, 196, 255}}};
// On the white report page, the colours of the page's own swatches.
inline constexpr std::array<Rgb, 2> kReportTraceColours{{{0, 0, 0}, {255, 0, 255}}};
// The time cursors: orange, apart from both traces and the grid.
inline constexpr Rgb kTimeCursorColour{255, 140, 40};

// What the pictures show of one capture.
struct PictureContent {
    std::array<std::optional<Trace>, 2> traces;  // the digitised channels
    std::array<std::optional<XySamples>, 2> xy;  // the same channels
    std::array<uint16_t, 2> positions{};         // each channel's 0 V line
    std::vector<SettingsLine> settings;
    std::vector<SettingsLine> xySettings;
    TriggerMark trigger;
    uint16_t triggerSource = 0;
    std::optional<Spectrum> spectrum;  // CH1's
    std::string spectrumAbsent;        // why there is none
    std::vector<SettingsLine> spectrumSettings;
    std::array<OverRange, 2> overRange{};  // of the digitised channels' records
    CursorView cursors;                    // none shown unless the application sets them
    std::vector<SettingsLine> cursorReadout;
    Overlays overlays;  // persistence, references and math over the traces
};
// The content for the options' settings from the records as read (whole
// records of 10240 or 32768 samples; a channel that is not digitised is not
// looked at); `rate` is the record's sample rate.
PictureContent pictureContent(const Options &o, std::span<const uint16_t> ch1,
                              std::span<const uint16_t> ch2, const SampleRate &rate);

// ----------------------------------------------------------------- canvases

// An opaque image of a given size, drawn on through its cairo context.
class PngCanvas {
public:
    explicit PngCanvas(PictureSize size);
    ~PngCanvas();
    PngCanvas(const PngCanvas &) = delete;
    PngCanvas &operator=(const PngCanvas &) = delete;

    cairo_t *context() const { return context_; }
    // Empty on success, else what went wrong.
    std::string save(const std::filesystem::path &file) const;

private:
    cairo_surface_t *surface_;
    cairo_t *context_;
};

// ----------------------------------------------------------------- layout

struct Box {
    double left;
    double top;
    double width;
    double height;
};

// A picture holds the screen at the left, 10 by 8 square divisions of whole
// pixels, and the settings text at its right.
struct ScreenLayout {
    PanelGeometry geometry;  // the whole picture, its margins around the screen
    Box screen;
    Box text;
    double margin;
};
ScreenLayout screenLayout(PictureSize size);

// The spectrum's plot at the left, with room for its axis labels at its left
// and below it, and its text at the right.
struct SpectrumLayout {
    Box plot;
    Box text;
    double fontSize;  // of the axis labels
};
SpectrumLayout spectrumLayout(PictureSize size);

// The spectrum's level axis in dBV: 10 dB a division over 100 dB, its top at
// the multiple of 10 dB that lies 5 to 15 dB above the peak (within -60 to
// +60 dBV). Levels below the bottom, down to the floor of no amplitude at
// all, are drawn at the bottom.
inline constexpr double kDecibelsPerDivision = 10;
inline constexpr double kLevelSpan = 100;
struct LevelAxis {
    double top;
    double bottom;
};
LevelAxis levelAxis(double peakDecibels);

// The frequency axis's ticks: the 1, 2 or 5 times a power of ten that gives
// at most `mostSteps` steps across `band`.
double frequencyTickStep(double band, double mostSteps);

// ----------------------------------------------------------------- drawing steps

void paintBackground(cairo_t *context, Rgb colour);
void drawGraticule(cairo_t *context, const PanelGeometry &geometry);
void drawTrace(cairo_t *context, const PanelGeometry &geometry, const Trace &trace, Rgb colour);
void drawXyPlot(cairo_t *context, const PanelGeometry &geometry, const XySamples &xs,
                const XySamples &ys);
// Small triangles outside the screen: each channel's 0 V line at the left,
// the trigger level at the right and the trigger position above.
void drawScreenMarks(cairo_t *context, const ScreenLayout &layout, const PictureContent &content,
                     const std::array<Rgb, 2> &channelColours);
// Labels and values in two columns, the font made small enough to fit.
void drawSettings(cairo_t *context, const Box &box, const std::vector<SettingsLine> &lines,
                  const std::array<Rgb, 2> &channelColours);

// ----------------------------------------------------------------- pictures

// The screen beside its settings, and the XY plot (both channels' samples
// needed) beside its axes, on a context of `size` pixels.
void drawScopePicture(cairo_t *context, PictureSize size, const PictureContent &content);
// What drawScopePicture draws over the SDK's grid and traces: the math and
// reference traces, over-range arrows, cursors, marks and the settings text.
void drawScopeOverlays(cairo_t *context, PictureSize size, const PictureContent &content);
// Its steps, in the order it takes them, for a kept image that has to know
// where each one drew.
struct ScopeOverlayStep {
    void (*draw)(cairo_t *context, const ScreenLayout &layout, const PictureContent &content);
    // What the step draws from, as text, for a step that is dearer to
    // measure than its inputs are to compare; null: measured every time.
    std::string (*inputs)(const PictureContent &content);
};
std::span<const ScopeOverlayStep> scopeOverlaySteps();
void drawXyPicture(cairo_t *context, PictureSize size, const PictureContent &content);

// CH1's spectrum on its level and frequency axes, the peak marked, beside
// its settings.
void drawSpectrumPicture(cairo_t *context, PictureSize size, const Spectrum &spectrum,
                         const std::vector<SettingsLine> &settings);

// Each writes one file; empty on success, else what went wrong.
std::string writeScopePicture(const std::filesystem::path &file, PictureSize size,
                              const PictureContent &content);
// Needs both channels' samples.
std::string writeXyPicture(const std::filesystem::path &file, PictureSize size,
                           const PictureContent &content);
std::string writeSpectrumPicture(const std::filesystem::path &file, PictureSize size,
                                 const Spectrum &spectrum,
                                 const std::vector<SettingsLine> &settings);
// A4 portrait: the report frame with the screen in its middle.
std::string writeReportPage(const std::filesystem::path &file, const PictureContent &content);

// Writes scope.png, xy.png (when both channels are digitised), fft.png (when
// the content has CH1's spectrum) and report.pdf into the options' output
// folder, and says so. A picture it cannot draw it names, with the reason,
// and removes the one of an earlier run, which would no longer belong to the
// other pictures. False, after a message on stderr, when a picture cannot be written.
bool writePictures(const Options &o, const PictureContent &content);

// Releases cairo's and fontconfig's process-wide font caches (fontconfig's
// never becomes unreachable on its own), so that a leak checker reports only
// real leaks. Only once no cairo object is left, at the end of the program.
void releaseFontCaches();

}  // namespace demo
