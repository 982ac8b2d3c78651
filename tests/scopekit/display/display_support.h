#pragma once
// What the display tests share: the drawing a recording surface saw, as
// segments, and the geometries of the examples.

#include <string>
#include <vector>

#include "scope/records.h"
#include "tests/kit/recording_surface.h"

namespace scope::test {

// A screen of 500 x 400 inside 10-unit margins.
inline constexpr PanelGeometry kExamplePanel{520, 420, 10, 10, 10, 10};

// The log's drawing operations as "x1 y1 -> x2 y2", one per move-to and the
// line-to after it; a line-to without its own move-to is "-> x2 y2".
inline std::vector<std::string> segments(const std::vector<std::string> &log) {
    std::vector<std::string> drawn;
    std::string from;
    for (const std::string &line : operations(log, {"moveTo", "lineTo"})) {
        const std::string point = line.substr(line.find(' ') + 1);
        if (line.starts_with("moveTo")) {
            from = point + " ";
        } else {
            drawn.push_back(from + "-> " + point);
            from.clear();
        }
    }
    return drawn;
}

// The log without its drawing operations: pens and their selection.
inline std::vector<std::string> penOperations(const std::vector<std::string> &log) {
    return operations(log, {"createPen", "select", "delete"});
}

}  // namespace scope::test
