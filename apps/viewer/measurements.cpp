#include "apps/viewer/measurements.h"

namespace viewer {

std::string formatVolts(double volts) { return demo::formatValue(volts, demo::Unit::Volts); }

std::array<std::string, demo::kQuantityCount> measurementTexts(const Measurement &m) {
    std::array<std::string, demo::kQuantityCount> texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = demo::formatFigure(m.figures[i], demo::kQuantities[i].unit);
    return texts;
}

}  // namespace viewer
