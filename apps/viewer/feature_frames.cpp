/*
 * Carries averaging and persistence from frame to frame and adds the overlays to each picture.
 * follow takes in the settings and should run before the other methods, which work from the
 * averagers, the persistence and the copy of the settings it leaves behind. average then replaces
 * the captured samples with their mean, and decorate adds the fresh traces to the persistence and
 * builds math and references from the records it is given. storeReference stands apart and changes
 * only the settings passed to it.
 */
#include "apps/viewer/feature_frames.h"

#include <algorithm>
#include <span>
#include <tuple>

#include "apps/screen/math_trace.h"
#include "apps/screen/overlays.h"
#include "apps/screen/reference_traces.h"
#include "apps/screen/screen.h"

namespace viewer {
namespace {

// What the screen shows, apart from the capture itself: a change of any of
// it moves the traces on the screen.
bool sameScreen(const Settings &a, const Settings &b) {
    // The tuple holds copies, so nothing in it refers back to the settings compared.
    const auto key = [](const Settings &s) {
        return std::tuple(s.view, s.channelOn, s.scope.interpolation, s.screenSize.width,
                          s.screenSize.height, s.spectrumChannel);
    };
    return key(a) == key(b) && a.zoom == b.zoom &&
           demo::sameAcquisition(captureOptions(a), captureOptions(b));
}

demo::Box screenOf(const Settings &s) { return demo::screenLayout(s.screenSize).screen; }

}  // namespace

void FeatureFrames::follow(const Settings &settings) {
    const demo::Features &wanted = settings.scope.features;
    // On the first call there is nothing to compare with, so this is false and the averagers start
    // afresh. Samples taken under other acquisition settings must not enter the same mean.
    const bool sameCapture =
        last_ && demo::sameAcquisition(captureOptions(*last_), captureOptions(settings));
    for (demo::Averager &averager : averagers_) {
        averager.setCount(wanted.average);
        if (!sameCapture) averager.reset();
    }
    if (wanted.persistence.mode == demo::PersistenceMode::Off) {
        // Only this object's hold is dropped; the picture lives on while another shared pointer
        // has it.
        persistence_.reset();
    } else {
        const demo::Box screen = screenOf(settings);
        const auto width = static_cast<uint32_t>(screen.width);
        const auto height = static_cast<uint32_t>(screen.height);
        if (!persistence_) {
            persistence_ = std::make_shared<demo::Persistence>(width, height, wanted.persistence);
        } else {
            persistence_->configure(wanted.persistence);
            persistence_->resize(width, height);
            // Traces gathered under another view, zoom or scale would lie in the wrong place
            // beside the new ones. A picture made just above is new and needs no clearing.
            if (!last_ || !sameScreen(*last_, settings)) persistence_->clear();
        }
    }
    // Stored last, since the comparisons above need the previous settings.
    last_ = settings;
}

void FeatureFrames::average(const demo::Options &captured, Records &records) {
    if (captured.features.average == demo::kAverageOff) return;
    const uint32_t samples = demo::samplesRead(captured);
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        if (!demo::digitised(captured, channel)) continue;
        std::vector<uint16_t> &record = records[channel];
        // The record has to hold at least this many samples, as first() does not check. The mean
        // overwrites the front of the record, so whatever reads the records later sees averaged
        // values; anything behind it stays.
        const std::vector<uint16_t> taken = demo::screenSamples(std::span(record).first(samples));
        const std::span<const uint16_t> mean = averagers_[channel].add(taken);
        std::copy(mean.begin(), mean.end(), record.begin());
    }
}

// follow gives all averagers the same count, so the first one answers for both channels.
const demo::Averager *FeatureFrames::averager() const {
    return averagers_[0].count() != demo::kAverageOff ? &averagers_[0] : nullptr;
}

void FeatureFrames::decorate(demo::PictureContent &content, const demo::Options *captured,
                             const Records &records, bool fresh, bool rolling) {
    // Only a fresh capture is added. Redrawing the same one would otherwise count it again.
    if (persistence_ && fresh) persistence_->addFrame(content.traces);
    if (!last_) return;
    // A copy, so that dropping the hidden references below leaves the stored settings intact and
    // they can be shown again.
    demo::Options o = captureOptions(*last_);
    for (std::size_t slot = 0; slot < demo::kReferenceSlots; ++slot)
        if (!last_->referenceShown[slot]) o.features.references[slot].reset();
    // The math follows the live traces; a roll has no display buffers.
    std::array<std::vector<uint16_t>, SCOPE_CHANNEL_COUNT> display;
    if (captured && !rolling && o.features.math.operation != demo::MathOperation::Off) {
        // The samples are placed by the options they were captured with, and only the
        // interpolation comes from the current settings. A channel that is off or not digitised
        // leaves its buffer empty.
        demo::Options shown = *captured;
        shown.interpolation = o.interpolation;
        for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
            if (demo::digitised(shown, channel) && last_->channelOn[channel])
                display[channel] =
                    demo::displayBuffer(shown, demo::screenSamples(records[channel]));
        }
    }
    content.overlays = demo::overlaysOf(o, display[0], display[1], averager(), persistence_);
    // The lines are appended, so decorating the same content twice would list them twice.
    content.settings.insert(content.settings.end(), content.overlays.lines.begin(),
                            content.overlays.lines.end());
}

std::string FeatureFrames::status() const {
    std::string text;
    // Puts a comma only between parts that have text, so an empty status leaves no stray
    // separator.
    const auto add = [&text](const std::string &part) {
        if (!part.empty()) text += (text.empty() ? "" : ", ") + part;
    };
    if (const demo::Averager *a = averager()) add(demo::averagingStatus(*a));
    if (persistence_) add(demo::persistenceStatus(*persistence_));
    if (!last_) return text;
    const demo::Features &f = last_->scope.features;
    if (f.math.operation != demo::MathOperation::Off)
        add(demo::mathName(f.math.operation) + " " + demo::mathScaleText(f.math));
    for (std::size_t slot = 0; slot < demo::kReferenceSlots; ++slot) {
        // A stored reference that is hidden is left out, as it is from the picture.
        if (f.references[slot] && last_->referenceShown[slot])
            add(demo::referenceName(slot) + " " + demo::kChannelNames[f.references[slot]->channel]);
    }
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        // An attenuation of 1 goes unmentioned; 10 adds "probe ×10" after the channel's name.
        if (f.probe[channel] != 1)
            add(std::string(demo::kChannelNames[channel]) + " probe \u00d7" +
                std::to_string(f.probe[channel]));
    }
    return text;
}

std::string storeReference(Settings &settings, const demo::PictureContent &content,
                           std::size_t slot, uint32_t channel) {
    const std::string name = demo::referenceName(slot);
    // Has to come before the lookups below, which use channel as an index. The message counts from
    // 1, so slot 2 is reported as slot 3.
    if (slot >= demo::kReferenceSlots || channel >= SCOPE_CHANNEL_COUNT)
        return "no reference slot " + std::to_string(slot + 1) + " for channel " +
               std::to_string(channel + 1) + ": REF1 or REF2 of CH1 or CH2";
    const auto &trace = content.traces[channel];
    // A channel that is switched off is refused even if the content still carries a trace for it.
    if (!trace || !settings.channelOn[channel])
        return name + ": " + demo::kChannelNames[channel] + " shows no trace to store";
    demo::keepReference(settings.scope, slot, channel, *trace);
    return {};
}

}  // namespace viewer
