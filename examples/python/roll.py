#!/usr/bin/env python3
"""Roll mode on the simulator: a slow sine scrolls in step by step.

The simulator's clock moves on by 20 s at every capture-state poll, and a roll
step makes one, so the example steps every 20 s of simulated time and feeds a
sine slow enough to show at one sample per step.

    python3 examples/python/roll.py
"""

import scopekit

STEP_SECONDS = 20.0
STEPS = 50


def main():
    with scopekit.Simulator() as sim:
        sim.set_signal(1, "sine", frequency=1 / (STEPS * STEP_SECONDS), amplitude=1.0)
        sim.set_signal(2, "dc", amplitude=-0.5)
        scope = scopekit.Scope()
        scope.timebase = 30  # a slow timebase: each step reads 256 samples
        for sample in scope.roll(STEPS, step=STEP_SECONDS):
            bar = " " * int(round((sample.ch1 + 1.0) * 20))
            print(f"{sample.time:7.0f} s  CH1 {sample.ch1:+.3f} V  CH2 {sample.ch2:+.3f} V "
                  f" |{bar}*")


if __name__ == "__main__":
    main()
