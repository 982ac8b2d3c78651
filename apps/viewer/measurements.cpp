/*
 * Turns one channel's figures into the strings for the bar and its tooltips. Both functions walk
 * the figures by index, which must match the order of demo::kQuantities, since unit and label come
 * from there. A figure without a value gives its reason instead, shortened through a table for the
 * bar and whole in the tooltip.
 */
#include "apps/viewer/measurements.h"

#include <iterator>

namespace viewer {
namespace {

// The bar is narrow: each reason in a few characters there, in full in the
// figure's tooltip.
struct ShortReason {
    std::string_view reason;
    const char *text;
};
constexpr ShortReason kShortReasons[] = {
    {demo::reason::kClipped, "clipped"},
    {demo::reason::kNoStablePeriod, "no period"},
    {demo::reason::kTooFewSamples, "few samples"},
    {demo::reason::kNoRate, "no rate"},
    {demo::reason::kFlat, "flat"},
    {demo::reason::kNoEdge, "no edge"},
    {demo::reason::kEdgeTooFast, "< 1 sample"},
    {demo::reason::kOneChannel, "one channel"},
};

std::string shortReason(std::string_view why) {
    for (const ShortReason &r : kShortReasons)
        if (r.reason == why) return r.text;
    // A reason the table lacks is shown whole, so a new one still reads correctly but may be too
    // wide.
    return std::string(why);
}

}  // namespace

std::string formatVolts(double volts) { return demo::formatValue(volts, demo::Unit::Volts); }

std::array<std::string, demo::kQuantityCount> measurementTexts(const Measurement &m) {
    std::array<std::string, demo::kQuantityCount> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const demo::Figure &figure = m.figures[i];
        texts[i] = figure.value ? demo::formatValue(*figure.value, demo::kQuantities[i].unit)
                                : shortReason(figure.why);
    }
    return texts;
}

std::array<std::string, demo::kQuantityCount> measurementTooltips(const Measurement &m) {
    std::array<std::string, demo::kQuantityCount> tips;
    for (std::size_t i = 0; i < tips.size(); ++i) {
        const demo::Figure &figure = m.figures[i];
        tips[i] =
            std::string(demo::kQuantities[i].label) + ": " +
            (figure.value ? "measured over the samples on the screen" : std::string(figure.why));
        // The flag belongs to the whole channel, so every tooltip gets this ending, with or
        // without a value.
        if (m.clipped) tips[i] += "; over range: the signal leaves the screen";
    }
    return tips;
}

}  // namespace viewer
