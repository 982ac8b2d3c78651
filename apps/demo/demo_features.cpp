/*
 * Takes the extra captures that averaging and persistence need and turns them into overlays,
 * status text and export details. The caller supplies the first record and a callback for more;
 * each capture is folded into per-channel averagers and, if enabled, a persistence image, until
 * the larger of the two demands is met. The resulting FeatureCapture is then read by the functions
 * that add to the pictures and the status line.
 */
#include "apps/demo/demo_features.h"

#include <algorithm>
#include <cmath>

#include "apps/screen/overlays.h"
#include "apps/screen/screen.h"

namespace demo {
namespace {

// Endless persistence needs an end here, since a picture is made from a finite number of captures.
constexpr uint32_t kInfinitePersistenceCaptures = 16;

// The off mode asks for 1, not 0, because the first capture is taken in any case.
uint32_t persistenceCaptures(const PersistenceSettings &p) {
    switch (p.mode) {
    case PersistenceMode::Off: return 1;
    case PersistenceMode::Infinite: return kInfinitePersistenceCaptures;
    case PersistenceMode::Decay: return p.frames;
    }
    return 1;
}

// A channel's display buffer, empty when it is not digitised.
std::vector<uint16_t> displayOf(const Options &o, uint32_t channel,
                                const std::vector<uint16_t> &record) {
    return digitised(o, channel) ? displayBuffer(o, screenSamples(record))
                                 : std::vector<uint16_t>();
}

// Both channels' traces of a capture, as the screen shows them.
std::array<std::optional<Trace>, SCOPE_CHANNEL_COUNT> tracesOf(
    const Options &o, const std::array<const std::vector<uint16_t> *, 2> &records) {
    std::array<std::optional<Trace>, SCOPE_CHANNEL_COUNT> traces;
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        if (digitised(o, channel))
            traces[channel] = traceOf(o, displayBuffer(o, screenSamples(*records[channel])));
    }
    return traces;
}

// Folds one capture into the averages and the persistence.
void take(FeatureCapture &c, const Options &o, const std::vector<uint16_t> &ch1,
          const std::vector<uint16_t> &ch2) {
    // Pointers in channel order let the loop pick a record by channel number without copying it.
    const std::vector<uint16_t> *records[] = {&ch1, &ch2};
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        if (digitised(o, channel)) c.averagers[channel].add(screenSamples(*records[channel]));
    }
    // The pointer is null when persistence is off. Otherwise it gets traces, while the averagers
    // get the samples before they become display data.
    if (c.persistence) c.persistence->addFrame(tracesOf(o, {&ch1, &ch2}));
    ++c.captures;
}

}  // namespace

uint32_t capturesWanted(const Options &o) {
    // Both features feed on the same captures, so the larger demand covers both: an average of 8
    // with a decay of 3 frames takes 8 captures, not 11.
    return std::max(o.features.average, persistenceCaptures(o.features.persistence));
}

FeatureCapture takeFeatureCaptures(const Options &o, std::vector<uint16_t> ch1,
                                   std::vector<uint16_t> ch2, const CaptureOnce &more,
                                   bool &complete) {
    FeatureCapture c;
    // The count has to be set before the first take adds samples.
    for (Averager &averager : c.averagers) averager.setCount(o.features.average);
    if (o.features.persistence.mode != PersistenceMode::Off) {
        const Box screen = screenLayout(o.pictureSize).screen;
        c.persistence = std::make_shared<Persistence>(static_cast<uint32_t>(screen.width),
                                                      static_cast<uint32_t>(screen.height),
                                                      o.features.persistence);
    }
    // Folds in the record the caller already has, so the loop below fetches one capture fewer than
    // wanted, and none when 1 is wanted.
    take(c, o, ch1, ch2);
    complete = true;
    std::vector<uint16_t> next1(ch1.size()), next2(ch2.size());
    while (c.captures < capturesWanted(o)) {
        if (!more(next1, next2)) {
            // What was gathered so far is still returned; the caller must check complete, and can
            // tell from captures how far it got.
            complete = false;
            break;
        }
        take(c, o, next1, next2);
    }
    // Moved only now, after the last use of ch1 and ch2 above.
    c.ch1 = std::move(ch1);
    c.ch2 = std::move(ch2);
    if (o.features.average != kAverageOff) {
        // The averages are of whole records, as the screen takes them.
        std::vector<uint16_t> *records[] = {&c.ch1, &c.ch2};
        for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
            const auto mean = c.averagers[channel].mean();
            // Overwrites the first record with the mean, rounded to the nearest count: 127.5
            // becomes 128. The mean must not be longer than the record; samples beyond its end
            // keep the first capture's values.
            for (std::size_t i = 0; i < mean.size(); ++i)
                (*records[channel])[i] = static_cast<uint16_t>(std::lround(mean[i]));
        }
    }
    return c;
}

void addOverlays(PictureContent &content, const Options &o, const FeatureCapture &c) {
    const std::vector<uint16_t> ch1 = displayOf(o, 0, c.ch1), ch2 = displayOf(o, 1, c.ch2);
    const Averager *averager = o.features.average != kAverageOff ? &c.averagers[0] : nullptr;
    content.overlays = overlaysOf(o, ch1, ch2, averager, c.persistence);
    // The overlays' lines go after the settings already there, so content.settings must be filled
    // before this call.
    content.settings.insert(content.settings.end(), content.overlays.lines.begin(),
                            content.overlays.lines.end());
}

std::string featureStatus(const Options &o, const FeatureCapture &c) {
    const Averager *averager = o.features.average != kAverageOff ? &c.averagers[0] : nullptr;
    std::string text;
    for (const SettingsLine &line : overlayLines(o, averager, c.persistence.get())) {
        // The prefix goes before the first line and a comma before the later ones, as in
        // "features: a 1, b 2". Without lines the text stays empty and the caller prints nothing.
        text += (text.empty() ? "features: " : ", ") + line.label + " " + line.value;
    }
    return text;
}

ExportInfo exportInfo(const Options &o, std::optional<double> rate,
                      std::chrono::system_clock::time_point capturedAt, uint32_t unit) {
    return {setupOf(o), rate, capturedAt, "unit " + std::to_string(unit) + " (simulator)"};
}

}  // namespace demo
