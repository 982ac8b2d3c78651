#!/usr/bin/env python3
"""Lets autoset choose ranges and timebase for the simulated signals, then
captures with them.

    python3 examples/python/autoset.py
"""

import scopekit


def main():
    with scopekit.Simulator() as sim:
        sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0)
        sim.set_signal(2, "triangle", frequency=20e3, amplitude=3.0)
        scope = scopekit.Scope()
        result = scope.autoset()
        print(f"autoset: CH1 {result.ch1_range:g} V/div"
              f"{'' if result.ch1_signal else ' (no signal)'}, CH2 {result.ch2_range:g} V/div"
              f"{'' if result.ch2_signal else ' (no signal)'}, timebase {result.timebase} "
              f"({scope.sample_rate / 1e6:g} MS/s), trigger on {result.trigger_source}")
        capture = scope.capture()
    for name in capture.settings.channels:
        volts = getattr(capture, name)[1:]
        divisions = (volts.max() - volts.min()) / getattr(capture.settings, name + "_range")
        print(f"{name}: peak to peak {volts.max() - volts.min():.3f} V, "
              f"{divisions:.1f} divisions")


if __name__ == "__main__":
    main()
