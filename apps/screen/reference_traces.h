#pragma once
// Reference traces: a channel's screen trace stored with the scale it was
// taken at, shown beside the live traces and saved with the setup.

#include <optional>
#include <string>

#include "apps/screen/features.h"
#include "apps/screen/options.h"
#include "apps/screen/screen.h"

namespace demo {

// The trace of `channel` as the screen shows it now, with its scale.
ReferenceTrace storeReference(const Options &o, uint32_t channel, const Trace &trace);
// Stores it into slot 0 or 1 of the options' references.
void keepReference(Options &o, std::size_t slot, uint32_t channel, const Trace &trace);

// "CH1 0.5 V/div, timebase 16".
std::string referenceText(const ReferenceTrace &reference);
// "REF1", "REF2".
std::string referenceName(std::size_t slot);

}  // namespace demo
