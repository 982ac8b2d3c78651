/*
 * Converts a captured record into the points, scaling and bytes that a client reads. Codes stay in
 * BYTE units as doubles inside a Waveform; the client's format is applied only when the preamble
 * or the data block is written. Both therefore have to be given the same settings, or the scaling
 * would not fit the data.
 */
#include "apps/server/waveform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "apps/screen/record_summary.h"
#include "apps/screen/screen.h"
#include "apps/server/scpi_values.h"
#include "apps/server/screen_hooks.h"

namespace server {
namespace {

// WORD codes carry the BYTE code in their high byte, so an average keeps
// its fractions.
constexpr double kWordPerByte = 256;

double scaleFactor(const ClientSettings &settings) {
    return settings.format == WaveFormat::Word ? kWordPerByte : 1;
}

}  // namespace

// Increments and origins that cannot be worked out, for want of a sample rate or a time per
// division, stay 0.
std::optional<Waveform> waveformOf(const Record &record, const ClientSettings &settings) {
    const uint32_t channel = settings.waveformSource;
    const std::vector<double> &codes = record.codes.at(channel);
    if (codes.empty()) return std::nullopt;
    const demo::Options o = captureOptions(record.setup);
    Waveform w;
    w.yIncrement = scaleOf(record.setup, channel) / SCOPE_COUNTS_PER_DIVISION;
    // Positions count down from the top of the screen and samples up, so position 128 puts 0 V at
    // code 255 - 128 = 127.
    w.yReference = SCOPE_SAMPLE_MAX - record.setup.channels[channel].position;
    w.captures = record.captures;
    w.average = record.setup.acquireType == AcquireType::Average;
    const bool slow = o.timebase >= SCOPE_FIRST_SLOW_TIMEBASE;
    if (settings.screenPoints) {
        const demo::Trace trace = demo::traceOf(o, demo::displayBuffer(o, roundedSamples(codes)));
        w.codes.assign(trace.begin(), trace.end());
        const auto division = screenTimePerDivision(record.setup, record.sampleRate);
        if (division) {
            const double span = *division * SCOPE_DIVISIONS_ACROSS;
            w.xIncrement = span / kScreenPoints;
            // Time 0 is the trigger: at the last trigger position the whole span lies before it
            // and the origin is -span. Slow timebases count from the first point instead.
            w.xOrigin = slow ? 0 : -span * o.triggerPosition / SCOPE_LAST_TRIGGER_POSITION;
        }
        return w;
    }
    w.codes = codes;
    if (record.sampleRate) {
        w.xIncrement = 1 / *record.sampleRate;
        const uint32_t trigger =
            slow ? 0 : demo::triggerIndex(o.triggerPosition, static_cast<uint32_t>(codes.size()));
        w.xOrigin = -static_cast<double>(trigger) * w.xIncrement;
    }
    return w;
}

std::string preamble(const Waveform &w, const ClientSettings &settings) {
    const bool ascii = settings.format == WaveFormat::Ascii;
    const double scale = scaleFactor(settings);
    // ASCii points are volts already.
    const double yIncrement = ascii ? 1 : w.yIncrement / scale;
    const double yReference = ascii ? 0 : w.yReference * scale;
    std::string text = std::to_string(static_cast<int>(settings.format));
    text += "," + std::to_string(w.average ? 2 : 0);
    text += "," + std::to_string(w.codes.size());
    text += "," + std::to_string(w.captures);
    for (const double field : {w.xIncrement, w.xOrigin, 0.0, yIncrement, 0.0, yReference})
        text += "," + scpi::formatNumber(field);
    return text;
}

// The digit after "#" tells how many digits the length has: 1200 bytes start with "#41200".
std::string definiteBlock(const std::string &bytes) {
    const std::string length = std::to_string(bytes.size());
    return "#" + std::to_string(length.size()) + length + bytes;
}

std::string dataBlock(const Waveform &w, const ClientSettings &settings) {
    std::string bytes;
    switch (settings.format) {
    case WaveFormat::Ascii: {
        char number[32];
        for (std::size_t i = 0; i < w.codes.size(); ++i) {
            std::snprintf(number, sizeof number, "%s%.6E", i ? "," : "",
                          (w.codes[i] - w.yReference) * w.yIncrement);
            bytes += number;
        }
        return bytes;
    }
    case WaveFormat::Word:
        bytes.reserve(2 * w.codes.size());
        for (const double code : w.codes) {
            // An averaged code of 127.5 becomes 32640, or 0x7F80, sent as 7F 80 with msbFirst and
            // as 80 7F without.
            const auto word =
                static_cast<uint16_t>(std::clamp(std::lround(code * kWordPerByte), 0L, 65535L));
            const char low = static_cast<char>(word & 0xFF);
            const char high = static_cast<char>(word >> 8);
            bytes += settings.msbFirst ? high : low;
            bytes += settings.msbFirst ? low : high;
        }
        break;
    case WaveFormat::Byte:
        bytes.reserve(w.codes.size());
        for (const double code : w.codes)
            bytes +=
                static_cast<char>(static_cast<uint8_t>(std::clamp(std::lround(code), 0L, 255L)));
        break;
    }
    return definiteBlock(bytes);
}

}  // namespace server
