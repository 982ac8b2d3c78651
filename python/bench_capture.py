"""Scope.capture() beside the C calls it wraps, in one run.

For each case the simulator feeds a sine; rounds alternate between a block
of Scope.capture() calls and a block of the same exports called directly
through ctypes with every argument made beforehand (sdCaptureStart,
sdTriggerEnabled, then sdGetData until it reads a capture). Prints the
median time per capture of each, their ratio, and the Python share of a
capture (the best block with the unit's calls stubbed out).

    SCOPEKIT_LIBRARY_PATH=build/default PYTHONPATH=python \\
        /usr/bin/python3 python/bench_capture.py [rounds]
"""

import ctypes
import statistics
import sys
import time

import numpy as np

import scopekit
from scopekit import raw

CASES = (("tb12 short", 12, "short"), ("tb16 long", 16, "long"), ("tb16 short", 16, "short"))
CAPTURES_PER_BLOCK = 200
NOT_READ = 0xFFFF


def c_cycle(scope):
    """One capture through the exports alone, as a C caller makes it."""
    unit = scope.unit
    setup, trigger, positions = scope.apply()
    buffers = [np.zeros(scope.record_length, dtype=np.uint16) for _ in range(2)]
    # Plain prototypes: ints and addresses, no range checks, as C passes them.
    capture_start, trigger_enabled, get_data = (raw.unchecked(name) for name in (
        "sdCaptureStart", "sdTriggerEnabled", "sdGetData"))
    first, second, levels = (b.ctypes.data for b in (*buffers, scope._levels))
    arguments = (unit, scope.ch1.volt_index, scope.ch2.volt_index, first, second,
                 *(ctypes.addressof(r) for r in (setup, trigger, positions)), levels, 0)
    head = buffers[0]
    kept = (setup, trigger, positions, buffers)  # what the addresses point into

    def cycle():
        capture_start(unit)
        trigger_enabled(unit)
        while True:
            head[0] = NOT_READ
            get_data(*arguments)
            if head[0] != NOT_READ:
                return kept
    return cycle


def per_call(function, count):
    start = time.perf_counter()
    for _ in range(count):
        function()
    return (time.perf_counter() - start) / count


def python_share(scope, count):
    """capture()'s own time: the same call with the unit's three exports
    replaced by stubs that return at once (sdGetData marking its first
    buffer read), so that only the Python work is left."""
    cycle = scope._cycle
    saved = cycle._capture_start, cycle._trigger_enabled, cycle._get_data
    cycle._capture_start = cycle._trigger_enabled = lambda unit: 1
    cycle._get_data = lambda *arguments: ctypes.memset(arguments[3], 0, 2)
    try:
        return per_call(scope.capture, count)
    finally:
        cycle._capture_start, cycle._trigger_enabled, cycle._get_data = saved


def run_case(timebase, record, rounds):
    with scopekit.Simulator() as sim:
        raw.scopesimLogSetCapacity(sim._handle, 0)
        sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0)
        scope = scopekit.Scope()
        scope.timebase, scope.record_length = timebase, record
        capture, reference = scope.capture, c_cycle(scope)
        per_call(capture, 20)
        per_call(reference, 20)
        python, c = [], []
        for _ in range(rounds):
            python.append(per_call(capture, CAPTURES_PER_BLOCK))
            c.append(per_call(reference, CAPTURES_PER_BLOCK))
        own = min(python_share(scope, CAPTURES_PER_BLOCK) for _ in range(rounds))
        return statistics.median(python), statistics.median(c), own


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    print(f"{'case':<12} {'capture() us':>13} {'C calls us':>11} {'ratio':>6} "
          f"{'Python share us':>16}")
    for name, timebase, record in CASES:
        python, c, own = run_case(timebase, record, rounds)
        print(f"{name:<12} {python * 1e6:13.1f} {c * 1e6:11.1f} {python / c:6.2f} "
              f"{own * 1e6:16.1f}")


if __name__ == "__main__":
    main()
