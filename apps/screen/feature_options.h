#pragma once
// The options of what a screen adds (probes, averaging, persistence, math,
// setups, .npz export), in the style of the other options; parseOptions
// asks here for the names it does not know itself.

#include <string>
#include <string_view>

#include "apps/screen/options.h"

namespace demo {

struct FeatureOption {
    const char *name;
    const char *value;  // placeholder of the value; null for a flag
    const char *help;
    std::string (*apply)(Options &, std::string_view option, std::string_view value);
};

// The row of `name`, null when it is not one of these options.
const FeatureOption *findFeatureOption(std::string_view name);
void printFeatureOptions();

}  // namespace demo
