"""The Pythonic layer against the simulator: volts, time, trigger, settings,
autoset, spectrum, roll mode and files."""

import csv
import io
import sys

import numpy as np
import pytest

import scopekit

from conftest import counts


def body(volts):
    return volts[1:]  # entry 0 copies entry 1


# A sine of `amplitude` V peak reads +-amplitude within one count of the range.
@pytest.mark.parametrize("channel, volts_per_div, amplitude, position", [
    (1, 0.5, 1.0, 128),
    (2, 0.5, 1.0, 128),
    (1, 1.0, 1.0, 100),
    (2, 0.2, 0.5, 160),
    (1, 2.0, 5.0, 128),
    (2, 0.01, 0.02, 128),
])
def test_sine_reads_its_peaks_in_volts(sim, scope, channel, volts_per_div, amplitude, position):
    sim.set_signal(channel, "sine", frequency=1e3, amplitude=amplitude)
    selected = scope.ch1 if channel == 1 else scope.ch2
    selected.range = volts_per_div
    selected.position = position
    volts = body(scope.capture().channel(channel))
    assert volts.max() == pytest.approx(amplitude, abs=counts(selected))
    assert volts.min() == pytest.approx(-amplitude, abs=counts(selected))


@pytest.mark.parametrize("coupling, high, low", [("dc", 1.5, -0.5), ("ac", 1.0, -1.0)])
def test_coupling_keeps_or_removes_the_offset(sim, scope, coupling, high, low):
    sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0, offset=0.5)
    scope.ch1.coupling = coupling
    volts = body(scope.capture().ch1)
    assert (volts.max(), volts.min()) == pytest.approx((high, low), abs=counts(scope.ch1))


def test_dc_levels_on_both_channels_at_their_positions(sim, scope):
    sim.set_signal(1, "dc", amplitude=0.3)
    sim.set_signal(2, "dc", amplitude=-1.2)
    scope.ch1.range, scope.ch1.position = 0.1, 200
    scope.ch2.range, scope.ch2.position = 1.0, 60
    capture = scope.capture()
    assert np.abs(capture.ch1 - 0.3).max() <= counts(scope.ch1)
    assert np.abs(capture.ch2 + 1.2).max() <= counts(scope.ch2)


@pytest.mark.parametrize("slope, level, position", [
    ("rising", 0.0, 50), ("falling", 0.0, 50), ("rising", 0.5, 10), ("falling", -0.5, 90)])
def test_time_axis_puts_the_trigger_at_zero(sim, scope, slope, level, position):
    sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0)
    scope.sample_rate = 1e6
    scope.trigger.slope, scope.trigger.level, scope.trigger.position = slope, level, position
    capture = scope.capture()
    t = capture.trigger_index
    assert t == int(position * 102.4)
    assert capture.time[t] == 0
    assert np.diff(capture.time) == pytest.approx(1e-6)
    before, after = capture.ch1[t - 3], capture.ch1[t + 3]
    if slope == "rising":
        assert before < level <= after
    else:
        assert before > level >= after


def test_capture_reports_its_settings(sim, scope):
    scope.ch1.range, scope.ch2.range = 0.2, 2
    scope.ch2.coupling = "AC"
    scope.time_per_div = 1e-3
    scope.trigger.source, scope.trigger.level = "ch2", -1.0
    scope.record_length = "long"
    s = scope.capture().settings
    assert (s.ch1_range, s.ch2_range, s.ch2_coupling) == (0.2, 2, "ac")
    assert (s.timebase, s.sample_rate, s.time_per_div, s.record_length) == (16, 1e6, 1e-3, 32768)
    assert (s.trigger_source, s.trigger_level, s.trigger_level_position) == ("ch2", -1.0, 144)
    status = sim.status()
    assert list(status.voltIndex) == [4, 7]
    assert list(status.acCoupled) == [0, 1]
    assert (status.timebase, status.sampleRate, status.longRecord) == (16, 1e6, 1)
    assert (status.triggerSource, status.triggerLevel) == (1, pytest.approx(144, abs=0.5))


def test_one_channel_and_its_rate(sim, scope):
    sim.set_signal(2, "sine", frequency=1e6, amplitude=1.0)
    scope.ch1.enabled = False
    scope.trigger.source = "ch2"
    scope.timebase = 5
    capture = scope.capture()
    assert capture.ch1 is None and capture.settings.channels == ("ch2",)
    assert capture.sample_rate == 250e6
    with pytest.raises(ValueError, match="not digitised"):
        capture.channel(1)
    assert body(capture.ch2).max() == pytest.approx(1.0, abs=counts(scope.ch2))


def test_slow_timebase_reads_256_samples_without_a_time_axis(sim, scope):
    sim.set_signal(1, "dc", amplitude=0.5)
    scope.timebase = 30
    capture = scope.capture()
    assert len(capture) == 256 and len(capture.ch1) == 256
    assert capture.time is None and capture.trigger_index is None
    assert np.abs(capture.ch1 - 0.5).max() <= counts(scope.ch1)
    with pytest.raises(ValueError, match="whole record"):
        scope.spectrum(1, capture=capture)


@pytest.mark.parametrize("target, attribute, value, allowed", [
    ("ch1", "range", 0.3, "0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5 V/div"),
    ("ch2", "coupling", "gnd", "'dc', 'ac'"),
    ("ch1", "position", 256, "0 to 255"),
    ("trigger", "source", "ch3", "'ch1', 'ch2', 'ext'"),
    ("trigger", "slope", "up", "'rising', 'falling'"),
    ("trigger", "position", 101, "0 to 100"),
    ("trigger", "level", 3.0, "-1.98438 V to 2 V"),
    ("trigger", "level_position", -1, "0 to 255"),
    ("scope", "timebase", 38, "0 to 37"),
    ("scope", "sample_rate", 3e6, "2500, 5000, 10000"),
    ("scope", "time_per_div", 3e-3, "0.002, 0.004"),
    ("scope", "record_length", 5000, "'short', 'long'"),
    ("scope", "sweep", "fast", "'auto', 'normal', 'single'"),
    # A bool is no number, NaN no value, a float no integer, and nothing wraps.
    ("ch1", "range", True, "ch1 range True is not one of 0.01"),
    ("ch2", "range", float("nan"), "ch2 range nan is not one of 0.01"),
    ("ch1", "position", 2 ** 32 + 128, f"position {2 ** 32 + 128} is not an integer from 0 to 255"),
    ("ch2", "position", 128.0, "ch2 position 128.0 is not an integer from 0 to 255"),
    ("ch1", "volt_index", 9, "ch1 volt index 9 is not an integer from 0 to 8"),
    ("ch2", "enabled", "no", "ch2 enabled 'no' is not True or False"),
    ("trigger", "position", True, "trigger position True is not an integer from 0 to 100"),
    ("trigger", "level", float("nan"), "trigger level nan is not a finite number of V"),
    ("trigger", "level", True, "trigger level True is not a finite number of V"),
    ("trigger", "level_position", 2 ** 32, "0 to 255"),
    ("scope", "timebase", True, "timebase True is not an integer from 0 to 37"),
    ("scope", "timebase", 16.0, "timebase 16.0 is not an integer from 0 to 37"),
    ("scope", "sample_rate", True, "sample rate True is not one of 2500"),
    ("scope", "time_per_div", float("inf"), "time per division inf is not one of"),
    ("scope", "record_length", 10240.0, "record length 10240.0 is not one of 'short', 'long', "
                                        "10240, 32768"),
    ("scope", "record_length", True, "record length True is not one of"),
])
def test_invalid_settings_name_the_allowed_values(scope, target, attribute, value, allowed):
    owner = scope if target == "scope" else getattr(scope, target)
    before = scope.settings()
    with pytest.raises(ValueError) as error:
        setattr(owner, attribute, value)
    assert allowed in str(error.value)
    assert scope.settings() == before


def test_invalid_arguments_name_the_allowed_values(sim, scope):
    with pytest.raises(ValueError, match="'rectangular', 'hann', 'hamming'"):
        scope.spectrum(1, window="kaiser")
    with pytest.raises(ValueError, match="32, 64, 128, 256, 512, 1024, 2048, 4096"):
        scope.spectrum(1, bins=100)
    with pytest.raises(ValueError, match="1, 2, 'ch1', 'ch2'"):
        scope.spectrum(0)
    with pytest.raises(ValueError, match="0, 1, 2, 3"):
        scopekit.Scope(unit=4)
    scope.trigger.source = "ext"
    with pytest.raises(ValueError, match="level_position"):
        scope.trigger.level = 0.5
    scope.ch1.enabled = scope.ch2.enabled = False
    with pytest.raises(ValueError, match="enable ch1, ch2 or both"):
        scope.capture()


def test_no_device_names_what_was_probed(sim):
    sim.unplug(0)
    with pytest.raises(scopekit.NoDeviceError, match="probed units 0 to 3 through the attached "
                                                     "Simulator"):
        scopekit.Scope()
    sim.plug(0)
    with pytest.raises(scopekit.NoDeviceError, match=r"unit 2 did not answer.*units found: \[0\]"):
        scopekit.Scope(unit=2)


def test_no_device_without_a_simulator():
    assert scopekit.find_units() == []
    with pytest.raises(scopekit.NoDeviceError, match="the platform driver"):
        scopekit.Scope()


def test_failed_calls_name_the_export(sim, scope):
    sim.fail_controls(0, "vendor", count=1)
    with pytest.raises(scopekit.ScopeError, match="^sdGetChannelLevel: failed on unit 0"):
        scopekit.Scope()
    sim.fail_controls(0, "any", count=1000)
    with pytest.raises(scopekit.ScopeError, match="^sdGetData: read no capture in 5 polls$"):
        scope.capture(max_polls=5)
    sim.clear_faults()
    sim.unplug(0)
    with pytest.raises(scopekit.ScopeError, match=r"^sd\w+: failed on unit 0 \(it could not be "
                                                  r"opened"):
        scope.capture()


def test_a_trigger_that_never_fires_times_out_in_normal_sweep(sim, scope):
    scope.sweep = "normal"
    scope.trigger.level = 1.0  # the inputs stay at 0 V
    with pytest.raises(scopekit.ScopeError, match="sdGetData: read no capture in 20 polls "
                                                  r"\(normal sweep waits"):
        scope.capture(max_polls=20)
    scope.sweep = "auto"
    assert scope.capture().settings.sweep == "auto"


def test_single_sweep_captures_a_triggered_record(sim, scope):
    sim.set_signal(1, "square", frequency=1e3, amplitude=1.0)
    scope.sweep = "single"
    capture = scope.capture()
    assert capture.ch1[capture.trigger_index - 2] < 0 < capture.ch1[capture.trigger_index + 2]


def test_autoset_chooses_ranges_and_timebase(sim, scope):
    sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0)
    sim.set_signal(2, "square", frequency=5e3, amplitude=0.5)
    scope.trigger.source = "ch2"
    result = scope.autoset()
    assert result == scopekit.AutosetResult(0.5, 0.2, True, True, 15, "ch1")
    assert (scope.ch1.range, scope.ch2.range, scope.timebase) == (0.5, 0.2, 15)
    assert (scope.ch1.position, scope.ch2.position) == (128, 128)
    period = 2.5e6 / 1e3
    capture = scope.capture()
    assert 2000 <= period <= 5000 and capture.sample_rate == 2.5e6


WORD = 2 ** 32


# sdAutoset reports success whatever its transfers did: the unit must then
# answer and deliver a capture, or autoset fails and the settings stay.
@pytest.mark.parametrize("fault, reaches_the_unit", [
    (lambda sim: sim.unplug(0), False),
    (lambda sim: sim.fail_controls(0, "any", count=WORD - 1), False),
    (lambda sim: sim.fail_controls(0, "read", count=WORD - 1), True),
    (lambda sim: sim.short_reads(0, count=WORD - 1, size=0), True),
], ids=["unplugged", "every control fails", "every read fails", "every read empty"])
def test_autoset_the_unit_does_not_confirm_keeps_the_settings(sim, scope, fault,
                                                               reaches_the_unit):
    sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0)
    scope.ch1.range, scope.ch2.range, scope.timebase = 2, 0.1, 20
    scope.trigger.source, scope.trigger.level = "ch2", 0.25
    before = scope.settings()
    fault(sim)
    with pytest.raises(scopekit.ScopeError, match="^sdAutoset: the unit did not confirm the "
                                                  "chosen settings") as error:
        scope.autoset()
    assert scope.settings() == before
    if reaches_the_unit:  # sent again: not autoset's last trial and its positions 64 and 192
        assert "sent to unit 0 again" in str(error.value)
        status = sim.status()
        assert (list(status.voltIndex), status.timebase) == ([7, 3], 20)
        assert list(status.position) == pytest.approx([128, 128], abs=0.5)
    sim.clear_faults()
    sim.plug(0)
    assert scope.capture().settings == before


def test_autoset_confirms_without_waiting_for_a_trigger(sim, scope):
    sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0)
    scope.sweep = "normal"
    scope.trigger.level = -1.5  # below the sine: a normal sweep would never trigger
    result = scope.autoset()
    assert (result.ch1_range, result.timebase) == (0.5, 15)
    assert (scope.sweep, scope.trigger.level) == ("normal", -1.5)


def test_autoset_without_a_signal_on_ch1_triggers_on_ch2(sim, scope):
    sim.set_signal(2, "sine", frequency=2e3, amplitude=2.0)
    result = scope.autoset()
    assert (result.ch1_signal, result.ch2_signal, result.trigger_source) == (False, True, "ch2")
    assert result.ch2_range == 1


@pytest.mark.parametrize("window, tolerance", [("rectangular", 0.01), ("hann", 0.02),
                                               ("flattop", 0.02)])
def test_spectrum_of_a_sine_on_a_bin(sim, scope, window, tolerance):
    scope.sample_rate = 2.5e6
    bin_width = 2.5e6 / 10240
    sim.set_signal(1, "sine", frequency=4 * bin_width, amplitude=1.0)
    spectrum = scope.spectrum(1, window=window, bins=32)
    assert spectrum.bin_width == bin_width and len(spectrum.amplitudes) == 32
    frequency, amplitude = spectrum.peak()
    assert frequency == 4 * bin_width
    assert amplitude == pytest.approx(1.0, rel=tolerance)


def test_spectrum_bin_count_keeps_the_bin_width(sim, scope):
    scope.sample_rate = 1e6
    sim.set_signal(2, "sine", frequency=4 * 1e6 / 10240, amplitude=0.5)
    capture = scope.capture()
    for bins in (64, 1024, 4096):
        spectrum = scope.spectrum(2, bins=bins, capture=capture)
        assert spectrum.frequencies[-1] == pytest.approx((bins - 1) * 1e6 / 10240)
        assert spectrum.peak() == pytest.approx((4 * 1e6 / 10240, 0.5), rel=0.03)


def test_roll_yields_the_inputs_step_by_step(sim, scope):
    sim.set_signal(1, "dc", amplitude=0.4)
    sim.set_signal(2, "sine", frequency=1 / 2000, amplitude=1.0)
    scope.timebase = 30
    samples = list(scope.roll(100, step=20.0))
    assert len(samples) == 100
    times = np.array([s.time for s in samples])
    assert times[0] > 0 and np.all(np.diff(times) >= 20.0 - 1e-9)
    assert max(abs(s.ch1 - 0.4) for s in samples) <= counts(scope.ch1)
    ch2 = [s.ch2 for s in samples]
    assert (max(ch2), min(ch2)) == pytest.approx((1.0, -1.0), abs=2 * counts(scope.ch2))


def test_roll_step_defaults_to_a_fiftieth_of_a_division(sim, scope):
    scope.timebase = 30  # the SDK gives the slow timebases 1 s a division
    first, second = scope.roll(2)
    assert 0 < first.time < second.time
    scope.timebase = 15  # the SDK gives no time per division here
    with pytest.raises(ValueError, match="give roll\\(\\) a step"):
        scope.roll(1)


def test_csv_holds_time_and_volts(sim, scope):
    sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0)
    capture = scope.capture()
    # The "#" lines of the metadata come before the column names.
    rows = [row for row in csv.reader(io.StringIO(capture.to_csv())) if not row[0].startswith("#")]
    assert rows[0] == ["time_s", "ch1_V", "ch2_V"]
    values = np.array(rows[1:], dtype=float)
    assert values.shape == (10240, 3)
    assert values[:, 0] == pytest.approx(capture.time)
    assert values[:, 1] == pytest.approx(capture.ch1, abs=1e-6)


def test_plot_writes_a_png(sim, scope, tmp_path):
    pytest.importorskip("matplotlib")
    sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0)
    path = tmp_path / "capture.png"
    scope.capture().plot(path)
    assert path.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_plot_without_matplotlib_says_what_to_install(sim, scope, monkeypatch):
    capture = scope.capture()
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    monkeypatch.setitem(sys.modules, "matplotlib.figure", None)
    with pytest.raises(ImportError, match="python3-matplotlib"):
        capture.plot()


@pytest.mark.parametrize("attribute, wanted, chosen, timebase", [
    # Between two of the SDK's times per division: the nearer by ratio.
    ("time_per_div", 1.3e-3, 1e-3, 16),
    ("time_per_div", 1.5e-3, 2e-3, 17),
    ("time_per_div", 1e-3, 1e-3, 16),  # a table value is itself
    ("time_per_div", 1e-12, 4e-9, 0),  # beyond the ends: the end
    ("time_per_div", 50.0, 0.4, 24),
    # Two channels: 1 MS/s and 2.5 MS/s around 1.5 MS/s.
    ("sample_rate", 1.5e6, 1e6, 16),
    ("sample_rate", 1.7e6, 2.5e6, 15),
    ("sample_rate", 1e9, 125e6, 9),  # the fastest clock, on its widest timebase
])
def test_nearest_chooses_the_nearest_setting(scope, attribute, wanted, chosen, timebase):
    setter = getattr(scope, "set_" + attribute)
    with pytest.raises(ValueError, match="is not one of"):
        setter(wanted * 1.01 if wanted == chosen else wanted)
    assert setter(wanted, nearest=True) == pytest.approx(chosen)
    assert getattr(scope, attribute) == pytest.approx(chosen) and scope.timebase == timebase


@pytest.mark.parametrize("value, message", [
    (0, "time per division 0 is not a number above 0 s"),
    (float("nan"), "time per division nan is not a number above 0 s"),
    (True, "time per division True is not a number above 0 s"),
    ("1ms", "time per division '1ms' is not a number above 0 s"),
])
def test_nearest_still_refuses_what_is_no_time(scope, value, message):
    before = scope.timebase
    with pytest.raises(ValueError) as error:
        scope.set_time_per_div(value, nearest=True)
    assert str(error.value) == message and scope.timebase == before
    with pytest.raises(ValueError, match="nearest 1 is not True or False"):
        scope.set_sample_rate(1e6, nearest=1)
