"""Arguments are checked against their exact type and range before any call:
integers are never wrapped, a bool is no number, NaN and infinities are no
finite number, arrays have their dtype and length. The error names the value
and what is allowed."""

import dataclasses
import math

import numpy as np
import pytest

import scopekit

NAN, INF = math.nan, math.inf
WORD = 2 ** 32
WORDS = "from 0 to 4294967295"


REFUSED = [
    # The simulator's 32-bit words: a seed, the fault counts and the read size.
    ("sim", "set_signal", {"channel": 1, "seed": -1}, f"seed -1 is not an integer {WORDS}"),
    ("sim", "set_signal", {"channel": 1, "seed": WORD}, f"seed {WORD} is not an integer {WORDS}"),
    ("sim", "set_external_signal", {"seed": 2 ** 40}, f"seed {2 ** 40} is not an integer {WORDS}"),
    ("sim", "set_signal", {"channel": 1, "seed": True}, f"seed True is not an integer {WORDS}"),
    ("sim", "fail_controls", {"skip": -1}, f"skip -1 is not an integer {WORDS}"),
    ("sim", "fail_controls", {"count": WORD}, f"count {WORD} is not an integer {WORDS}"),
    ("sim", "short_reads", {"skip": 2 ** 40}, f"skip {2 ** 40} is not an integer {WORDS}"),
    ("sim", "short_reads", {"count": -1}, f"count -1 is not an integer {WORDS}"),
    ("sim", "short_reads", {"size": WORD}, f"size {WORD} is not an integer {WORDS}"),
    ("sim", "short_reads", {"size": 2 ** 40}, f"size {2 ** 40} is not an integer {WORDS}"),
    ("sim", "short_reads", {"size": 1.5}, f"size 1.5 is not an integer {WORDS}"),
    # The simulator's signal limits, its flags, units and channels.
    ("sim", "set_signal", {"channel": 1, "frequency": NAN},
     "frequency nan is not a number from 0 to 1e+09 Hz"),
    ("sim", "set_signal", {"channel": 1, "frequency": True}, "frequency True is not a number"),
    ("sim", "set_signal", {"channel": 1, "frequency": "1000"}, "frequency '1000' is not a number"),
    ("sim", "set_signal", {"channel": 1, "amplitude": INF},
     "amplitude inf is not a number from -1000 to 1000 V"),
    ("sim", "set_external_signal", {"offset": -1001}, "offset -1001 is not a number from -1000"),
    ("sim", "set_signal", {"channel": 2, "noise": -0.1},
     "noise -0.1 is not a number from 0 to 1000 V rms"),
    ("sim", "set_signal", {"channel": 2, "phase": NAN},
     "phase nan is not a finite number of degrees"),
    ("sim", "plug", {"unit": 1, "plugged": "no"}, "plugged 'no' is not True or False"),
    ("sim", "plug", {"unit": 1, "plugged": 0}, "plugged 0 is not True or False"),
    ("sim", "set_high_speed", {"unit": 0, "high_speed": None},
     "high_speed None is not True or False"),
    ("sim", "status", {"unit": True}, "unit True is not one of 0, 1, 2, 3"),
    ("sim", "is_plugged", {"unit": WORD}, f"unit {WORD} is not one of 0, 1, 2, 3"),
    ("sim", "set_signal", {"channel": True}, "channel True is not one of 1, 2, 'ch1', 'ch2'"),
    # The scope's calls.
    ("scope", "roll", {"samples": -1, "step": 20.0},
     "roll samples -1 is not an integer of 0 or more"),
    ("scope", "roll", {"samples": NAN, "step": 20.0}, "roll samples nan is not an integer"),
    ("scope", "roll", {"samples": True, "step": 20.0}, "roll samples True is not an integer"),
    ("scope", "roll", {"samples": 2, "step": NAN},
     "roll step nan is not a number above 0 and up to 4.29497e+06 s"),
    ("scope", "roll", {"samples": 2, "step": INF}, "roll step inf is not a number above 0"),
    ("scope", "roll", {"samples": 2, "step": 0}, "roll step 0 is not a number above 0"),
    ("scope", "roll", {"samples": 2, "step": WORD / 1000}, "is not a number above 0 and up to"),
    ("scope", "roll", {"samples": 2, "step": True}, "roll step True is not a number above 0"),
    ("scope", "capture", {"max_polls": 0}, "max_polls 0 is not an integer of 1 or more"),
    ("scope", "capture", {"max_polls": True}, "max_polls True is not an integer"),
    ("scope", "spectrum", {"bins": 1024.0}, "bins 1024.0 is not one of 32, 64, 128"),
    ("scope", "spectrum", {"bins": True}, "bins True is not one of 32, 64"),
    ("scope", "spectrum", {"capture": "record"}, "capture 'record' is not a Capture"),
    ("scopekit", "Scope", {"unit": True}, "unit True is not one of 0, 1, 2, 3"),
]


@pytest.mark.parametrize("owner, function, arguments, message", REFUSED,
                         ids=[f"{row[1]} {row[2]}" for row in REFUSED])
def test_refused_arguments_name_the_value_and_the_range(sim, scope, owner, function, arguments,
                                                        message):
    owners = {"sim": sim, "scope": scope, "scopekit": scopekit}
    sim.clear_log()
    with pytest.raises(ValueError) as error:
        getattr(owners[owner], function)(**arguments)
    assert message in str(error.value)
    assert sim.log() == [], "a refused argument reached the simulator"


def test_the_edges_of_the_ranges_are_taken(sim, scope):
    sim.set_signal(1, "sine", frequency=1e9, amplitude=-1000, offset=1000, noise=1000,
                   phase=-1e300, seed=WORD - 1)
    sim.fail_controls(np.uint32(3), skip=WORD - 1, count=WORD - 1)
    sim.short_reads(0, skip=WORD - 1, count=WORD - 1, size=np.int64(WORD - 1))
    sim.plug(np.int8(1), np.bool_(True))
    sim.clear_faults()
    scope.timebase, scope.ch1.position = np.int64(30), np.uint8(255)
    assert list(scope.roll(0, step=(WORD - 2) / 1000)) == []
    assert len(list(scope.roll(np.int16(2), step=20.0))) == 2


@pytest.mark.parametrize("field, value, message", [
    ("samples", np.zeros(100, dtype=np.uint16),
     "ch1 samples is a uint16 array of 100 values, not a one-dimensional uint16 array of 10240 or "
     "32768 values from 0 to 255"),
    ("samples", np.zeros(10240), "ch1 samples is a float64 array of 10240 values, not"),
    ("samples", np.zeros((2, 10240), dtype=np.uint16), "array of shape (2, 10240), not"),
    ("samples", list(range(10240)), "ch1 samples is a list, not"),
    ("samples", np.full(10240, 256, dtype=np.uint16), "ch1 samples holds 256, above 255"),
    ("ch1_range", NAN, "ch1 range nan is not one of 0.01, 0.02"),
    ("ch1_position", 2 ** 32, f"ch1 position {2 ** 32} is not an integer from 0 to 255"),
    ("sample_rate", -1e6, "sample rate -1000000.0 is not a number above 0"),
])
def test_spectrum_checks_the_capture_it_is_given(sim, scope, field, value, message):
    capture = scope.capture()
    if field == "samples":
        capture = dataclasses.replace(capture, samples={**capture.samples, "ch1": value})
    else:
        capture = dataclasses.replace(
            capture, settings=dataclasses.replace(capture.settings, **{field: value}))
    with pytest.raises(ValueError) as error:
        scope.spectrum(1, capture=capture)
    assert message in str(error.value)
