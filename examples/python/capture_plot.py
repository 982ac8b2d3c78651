#!/usr/bin/env python3
"""Captures both channels of the simulated instrument, prints what they show,
writes the record to capture.csv and, with matplotlib, draws capture.png.

    python3 examples/python/capture_plot.py [output folder]
"""

import sys
from pathlib import Path

import scopekit


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path.cwd()
    with scopekit.Simulator() as sim:
        sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0)
        sim.set_signal(2, "square", frequency=5e3, amplitude=0.5, offset=0.25)
        scope = scopekit.Scope()
        scope.ch1.range = 0.5
        scope.ch2.range = 0.2
        scope.ch2.position = 170  # the square's offset lifts it; keep it on the screen
        scope.time_per_div = 1e-3  # 1 MS/s
        scope.trigger.source, scope.trigger.slope, scope.trigger.level = "ch1", "rising", 0.0
        scope.trigger.position = 20
        capture = scope.capture()

    s = capture.settings
    print(f"{len(capture)} samples at {s.sample_rate / 1e6:g} MS/s, trigger at index "
          f"{capture.trigger_index} ({s.trigger_source} {s.trigger_slope} {s.trigger_level:+g} V)")
    for name in s.channels:
        volts = getattr(capture, name)[1:]
        print(f"{name}: {getattr(s, name + '_range'):g} V/div, {volts.min():+.3f} V to "
              f"{volts.max():+.3f} V, mean {volts.mean():+.3f} V")
    print("wrote", capture.to_csv(out / "capture.csv"))
    try:
        capture.plot(out / "capture.png")
        print("wrote", out / "capture.png")
    except ImportError as error:
        print(f"no picture: {error}")


if __name__ == "__main__":
    main()
