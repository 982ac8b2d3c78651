/*
 * Stamps each frame's traces into one plane of pixels per channel and turns the stored hits into a
 * brightness on request. addFrame advances the frame number first, then stamp walks each trace and
 * hit marks the pixels it crosses. Frames count from 1, so a stored 0 means never hit. Reading
 * changes nothing, and a fade is worked out only when a pixel is looked at.
 */
#include "apps/screen/persistence.h"

#include <algorithm>
#include <cmath>

namespace demo {
namespace {

// One fewer than the values, so the first value lands on column 0 and the last on column width -
// 1.
constexpr double kTraceSteps = SCOPE_TRACE_VALUES - 1;
constexpr double kSampleRows = SCOPE_SAMPLE_MAX + 1;

}  // namespace

Persistence::Persistence(uint32_t width, uint32_t height, PersistenceSettings settings)
    : width_(width), height_(height), settings_(settings) {
    clear();
}

void Persistence::configure(const PersistenceSettings &settings) {
    if (settings.mode == settings_.mode && settings.frames == settings_.frames) return;
    settings_ = settings;
    clear();
}

void Persistence::resize(uint32_t width, uint32_t height) {
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    clear();
}

void Persistence::clear() {
    frames_ = 0;
    for (Plane &plane : planes_) {
        plane.lastHit.assign(std::size_t{width_} * height_, 0);
        plane.hits.assign(std::size_t{width_} * height_, 0);
    }
}

// Needs frames_ to be advanced already: at 0 it would match the cleared planes and the hit would
// be dropped.
void Persistence::hit(Plane &plane, uint32_t x, uint32_t y) {
    const std::size_t pixel = std::size_t{y} * width_ + x;
    if (plane.lastHit[pixel] == frames_) return;  // once a frame
    plane.lastHit[pixel] = frames_;
    ++plane.hits[pixel];
}

// Each pixel column between two trace points gets the rows the line between
// them crosses, so that steep edges leave no gaps.
void Persistence::stamp(Plane &plane, const Trace &trace) {
    // The largest sample lands on row 0. At a height of 512, sample 0 gives 255 * 512 / 256 = row
    // 510.
    const auto row = [&](uint16_t sample) {
        const double s = std::min<double>(sample, SCOPE_SAMPLE_MAX);
        const double y = std::floor((SCOPE_SAMPLE_MAX - s) * height_ / kSampleRows);
        return std::clamp(y, 0.0, double(height_ - 1));
    };
    for (std::size_t i = 0; i + 1 < trace.size(); ++i) {
        const double x0 = static_cast<double>(i) * (width_ - 1) / kTraceSteps;
        const double x1 = static_cast<double>(i + 1) * (width_ - 1) / kTraceSteps;
        const double y0 = row(trace[i]), y1 = row(trace[i + 1]);
        const auto first = static_cast<uint32_t>(std::lround(x0));
        const auto last = static_cast<uint32_t>(std::lround(x1));
        // Neighbouring segments share their end column; hit keeps that from counting twice. When a
        // segment falls within one column, that column takes all its rows.
        for (uint32_t x = first; x <= last; ++x) {
            // The rows of this column's part of the segment.
            const double a = last == first ? 0 : std::clamp((x - 0.5 - x0) / (x1 - x0), 0.0, 1.0);
            const double b = last == first ? 1 : std::clamp((x + 0.5 - x0) / (x1 - x0), 0.0, 1.0);
            const auto from = static_cast<uint32_t>(std::lround(y0 + (y1 - y0) * a));
            const auto to = static_cast<uint32_t>(std::lround(y0 + (y1 - y0) * b));
            for (uint32_t y = std::min(from, to); y <= std::max(from, to); ++y) hit(plane, x, y);
        }
    }
}

void Persistence::addFrame(const std::array<std::optional<Trace>, SCOPE_CHANNEL_COUNT> &traces) {
    // A zero size must stop here, since width_ - 1 and height_ - 1 would wrap in stamp.
    if (!on() || width_ == 0 || height_ == 0) return;
    ++frames_;
    for (std::size_t channel = 0; channel < traces.size(); ++channel) {
        if (traces[channel]) stamp(planes_[channel], *traces[channel]);
    }
}

float Persistence::intensity(uint32_t channel, uint32_t x, uint32_t y) const {
    if (x >= width_ || y >= height_ || frames_ == 0) return 0.0F;
    const Plane &plane = planes_.at(channel);
    const std::size_t pixel = std::size_t{y} * width_ + x;
    if (plane.hits[pixel] == 0) return 0.0F;
    // With 8 frames, a pixel last hit 2 frames ago gives 1 - 2 / 8 = 0.75, and one 8 or more
    // frames old gives 0.
    if (settings_.mode == PersistenceMode::Decay) {
        const double age = frames_ - plane.lastHit[pixel];
        return static_cast<float>(std::max(0.0, 1.0 - age / settings_.frames));
    }
    // How often, on a root scale, so that rare hits still show.
    return std::sqrt(static_cast<float>(plane.hits[pixel]) / static_cast<float>(frames_));
}

std::string persistenceStatus(const Persistence &persistence) {
    switch (persistence.settings().mode) {
    case PersistenceMode::Off: return {};
    case PersistenceMode::Infinite:
        return "persistence infinite (" + std::to_string(persistence.frames()) + " frames)";
    case PersistenceMode::Decay:
        return "persistence " + std::to_string(persistence.settings().frames) + " frames";
    }
    return {};
}

}  // namespace demo
