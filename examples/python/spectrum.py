#!/usr/bin/env python3
"""The spectrum of a simulated square wave through dsoFFTGetSamples and
dsoFFT: its odd harmonics at 4/pi, 4/(3 pi), 4/(5 pi) ... of its amplitude.
With matplotlib it draws spectrum.png.

    python3 examples/python/spectrum.py [output folder]
"""

import math
import sys
from pathlib import Path

import scopekit

SAMPLE_RATE = 2.5e6
# A bin is the record's rate over 10240 samples; the fundamental sits on bin 4.
FUNDAMENTAL = 4 * SAMPLE_RATE / 10240


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path.cwd()
    with scopekit.Simulator() as sim:
        sim.set_signal(1, "square", frequency=FUNDAMENTAL, amplitude=1.0)
        scope = scopekit.Scope()
        scope.ch1.range = 0.5
        scope.sample_rate = SAMPLE_RATE
        spectrum = scope.spectrum(1, window="flattop", bins=128)

    print(f"{spectrum.bins} bins of {spectrum.bin_width:.2f} Hz up to "
          f"{spectrum.bins * spectrum.bin_width:.0f} Hz, {spectrum.window} window")
    print("harmonic  frequency   measured  square wave")
    for harmonic in (1, 3, 5, 7):
        index = 4 * harmonic
        print(f"{harmonic:8}  {spectrum.frequencies[index]:7.1f} Hz  "
              f"{spectrum.amplitudes[index]:.3f} V    {4 / (math.pi * harmonic):.3f} V")
    try:
        spectrum.plot(out / "spectrum.png")
        print("wrote", out / "spectrum.png")
    except ImportError as error:
        print(f"no picture: {error}")


if __name__ == "__main__":
    main()
