"""The measurement set: the case table the C++ screen library meets too,
and Capture.measure, Capture.clipped and Capture.plot on the simulator."""

import json
import math
from dataclasses import fields

import numpy as np
import pytest

import scopekit
from scopekit import measure

from conftest import CHECKOUT

CASES = json.loads((CHECKOUT / "tests" / "fixtures" / "measurement_cases.json").read_text())


def xorshift32(seed, count):
    """The table's noise source: `count` draws, uniform in [-1, 1)."""
    x, draws = seed, []
    for _ in range(count):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        draws.append(x / 2 ** 31 - 1)
    return np.array(draws)


def wave(name, phase, duty):
    f = phase - np.floor(phase)
    if name == "sine":
        return np.sin(2 * np.pi * phase)
    if name == "square":
        return np.where(f < duty, 1.0, -1.0)
    if name == "triangle":
        return np.where(f < 0.5, 4 * f - 1, 3 - 4 * f)
    if name == "sawtooth":
        return 2 * f - 1
    return np.zeros_like(phase)


def samples_of(signal):
    n = signal["samples"]
    phase = np.arange(n) / signal.get("period", 1.0) + signal["phase0"]
    count = (255 - signal["position"] + signal["offset"]
             + signal["amplitude"] * wave(signal["wave"], phase, signal.get("duty", 0.5)))
    if signal.get("noise"):
        count = count + signal["noise"] * xorshift32(signal["seed"], n)
    return np.clip(np.floor(count + 0.5), 0, 255).astype(np.uint16)


def check(measured, expected):
    for name, want in expected.items():
        got = getattr(measured, name)
        if isinstance(want, str):
            assert got is None and measured.notes[name] == want, (name, got, measured.notes)
        else:
            assert got is not None, (name, measured.notes.get(name))
            assert got == pytest.approx(want[0], abs=want[1]), name


@pytest.mark.parametrize("case", CASES["cases"], ids=[c["name"] for c in CASES["cases"]])
def test_case_table(case):
    probe = case.get("probe", 1.0)
    first = case["signal"]
    channels = [(samples_of(first), first["position"], case["volts_per_division"], probe), None]
    if "second" in case:
        second = case["second"]
        channels[1] = (samples_of(second), second["position"], case["volts_per_division"], probe)
    measured = measure.measure_pair(*channels, case["sample_rate"])
    assert measure.clipped(channels[0][0]) == case["clipped"]
    check(measured[0], case["expect"])
    if "second" in case:
        check(measured[1], case["expect_second"])


def test_fields_are_the_set_and_every_missing_one_has_a_note():
    names = [f.name for f in fields(measure.Measurements)]
    assert names == list(measure.FIELDS) + ["notes"]
    signal = {"wave": "dc", "amplitude": 0, "offset": 10, "position": 128, "samples": 1000,
              "phase0": 0}
    m = measure.measure_samples(samples_of(signal), 128, 1.0, 1e6)
    for name in measure.FIELDS:
        assert (getattr(m, name) is None) == (name in m.notes), name


def test_capture_measures_the_screen_and_flags_clipping(sim, scope):
    sim.set_signal(1, "triangle", frequency=1e3, amplitude=1.0)
    sim.set_signal(2, "sawtooth", frequency=1e3, amplitude=4.0)
    scope.ch1.range = scope.ch2.range = 0.5
    scope.ch1.position = scope.ch2.position = 128
    scope.timebase = 16  # 1 MS/s: ten periods on the screen
    capture = scope.capture()
    both = capture.measure()
    assert set(both) == {"ch1", "ch2"}
    assert both["ch1"].frequency == pytest.approx(1e3, rel=3e-3)
    assert both["ch1"].vpp == pytest.approx(2.0, abs=0.05)
    assert capture.measure("ch1") == both["ch1"]
    assert capture.clipped == {"ch1": False, "ch2": True}
    assert both["ch2"].vpp is None and both["ch2"].notes["vpp"] == "clipped"
    assert both["ch2"].frequency == pytest.approx(1e3, rel=3e-3)
    assert capture.measure("ch1", whole=True).frequency == pytest.approx(1e3, rel=3e-3)
    assert capture.measure("ch1", probe=10).vpp == pytest.approx(20.0, abs=0.5)


def test_measure_names_a_channel_not_captured(sim, scope):
    scope.ch2.enabled = False
    capture = scope.capture()
    assert set(capture.measure()) == {"ch1"}
    assert set(capture.clipped) == {"ch1"}
    with pytest.raises(ValueError, match="ch2"):
        capture.measure("ch2")
    with pytest.raises(ValueError, match="probe 0 is not a number above 0"):
        capture.measure(probe=0)


def test_plot_shows_the_measurements_and_over_range(sim, scope, tmp_path):
    pytest.importorskip("matplotlib")
    sim.set_signal(1, "sine", frequency=1e3, amplitude=4.0)
    scope.ch1.range = 0.5
    figure = scope.capture().plot(tmp_path / "capture.png")
    texts = "\n".join(t.get_text() for t in figure.texts)
    assert "CH1  over range (clipped)" in texts
    assert "Freq   1.000 kHz" in texts
    legend = [t.get_text() for t in figure.axes[0].get_legend().get_texts()]
    assert any("OVER RANGE" in text for text in legend)
