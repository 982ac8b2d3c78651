#pragma once
// Persistence: every frame's traces stamped into an intensity buffer over
// the screen area, one per channel. Infinite persistence keeps every hit and
// shows how often a pixel was hit; decay lets a hit fade out over N frames.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/screen/features.h"
#include "apps/screen/screen.h"

namespace demo {

class Persistence {
public:
    // The screen area in whole pixels.
    Persistence(uint32_t width, uint32_t height, PersistenceSettings settings = {});

    // New settings or a new size clear the buffer.
    void configure(const PersistenceSettings &settings);
    void resize(uint32_t width, uint32_t height);
    void clear();

    const PersistenceSettings &settings() const { return settings_; }
    bool on() const { return settings_.mode != PersistenceMode::Off; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t frames() const { return frames_; }

    // One frame: the 500 values of each channel shown, laid across the width
    // as the screen draws them (255 at the top). Nothing while off.
    void addFrame(const std::array<std::optional<Trace>, SCOPE_CHANNEL_COUNT> &traces);
    // 0 (never hit, or faded) to 1 (hit in the last frame, or in every one).
    float intensity(uint32_t channel, uint32_t x, uint32_t y) const;

private:
    struct Plane {
        std::vector<uint32_t> lastHit;  // the frame (from 1) that last hit a pixel; 0: none
        std::vector<uint32_t> hits;     // the frames that hit it
    };
    void stamp(Plane &plane, const Trace &trace);
    void hit(Plane &plane, uint32_t x, uint32_t y);

    uint32_t width_;
    uint32_t height_;
    PersistenceSettings settings_;
    uint32_t frames_ = 0;
    // A frame touches only the pixels its traces cross: a decay is worked
    // out from the frame of the last hit when a pixel is read.
    std::array<Plane, SCOPE_CHANNEL_COUNT> planes_;
};

// "persistence infinite (12 frames)", "persistence 8 frames"; empty when off.
std::string persistenceStatus(const Persistence &persistence);

}  // namespace demo
