"""When a Scope sends its settings to the unit, and what a capture owns.

The simulator's traffic log shows what reached the unit: the commands below
come only from sending the settings, never from a capture's own cycle."""

import ctypes
import json

import numpy as np
import pytest

import scopekit
from scopekit import raw

# Range (sdSetVoltageAndCoupling), filters (sdSetFilt), offsets (sdSetOffset),
# trigger input (sdSetTriggerAndSampleRate).
SETTINGS_COMMANDS = ("command 07 range step", "command 00 filters", "command 12 offsets",
                     "command 0C trigger input")


def settings_sent(sim):
    """The settings commands in the log since it was last cleared."""
    return [c for c in SETTINGS_COMMANDS if any(c in line for line in sim.log())]


def holds(sim, scope):
    """Whether the unit holds the scope's ranges, timebase and trigger position."""
    status = sim.status()
    return (status.voltIndex[0], status.voltIndex[1], status.timebase,
            status.triggerPosition) == \
        (scope.ch1.volt_index, scope.ch2.volt_index, scope.timebase, scope.trigger.position)


@pytest.fixture
def settled(sim, scope):
    """A scope on a sine whose settings the unit holds after one capture."""
    sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0)
    scope.ch1.range, scope.timebase = 1.0, 14
    scope.capture()
    sim.clear_log()
    return scope


def test_unchanged_settings_are_sent_once(sim, settled):
    for _ in range(3):
        settled.capture()
    assert settings_sent(sim) == []
    assert holds(sim, settled)


def _fail_sending(sim, scope):
    scope.ch2.range = 2.0
    sim.fail_controls(count=1000)
    with pytest.raises(scopekit.ScopeError):
        scope.capture(max_polls=2)
    sim.clear_faults()


def _fail_reading(sim, scope):
    sim.fail_controls(count=1000)
    with pytest.raises(scopekit.ScopeError):
        scope.capture(max_polls=2)
    sim.clear_faults()


def _replug(sim, scope):
    sim.unplug(0)
    sim.plug(0)


def _other_scope(sim, scope):
    other = scopekit.Scope()
    other.ch1.range, other.timebase = 5.0, 10
    other.capture()


def _autoset(sim, scope):
    scope.autoset()


def _setup_text_with_range(scope, volts_per_div):
    document = scope.setup_document()
    document["channels"][0]["volts_per_div"] = volts_per_div
    return json.dumps(document)


SETTERS = [
    ("ch1.range", lambda s: setattr(s.ch1, "range", 0.2)),
    ("ch2.coupling", lambda s: setattr(s.ch2, "coupling", "ac")),
    ("ch1.position", lambda s: setattr(s.ch1, "position", 90)),
    ("ch2.enabled", lambda s: setattr(s.ch2, "enabled", False)),
    ("trigger.source", lambda s: setattr(s.trigger, "source", "ch2")),
    ("trigger.slope", lambda s: setattr(s.trigger, "slope", "falling")),
    ("trigger.level", lambda s: setattr(s.trigger, "level", 0.25)),
    ("trigger.level_position", lambda s: setattr(s.trigger, "level_position", 120)),
    ("trigger.position", lambda s: setattr(s.trigger, "position", 10)),
    ("timebase", lambda s: setattr(s, "timebase", 12)),
    ("time_per_div", lambda s: s.set_time_per_div(s.time_per_div * 2, nearest=True)),
    ("record_length", lambda s: setattr(s, "record_length", "long")),
    ("sweep", lambda s: setattr(s, "sweep", "normal")),
    ("load_setup_text", lambda s: s.load_setup_text(_setup_text_with_range(s, 0.05))),
]


EVENTS = [(name, lambda sim, scope, set_it=set_it: set_it(scope)) for name, set_it in SETTERS] + [
    ("autoset", _autoset),
    ("failure while sending", _fail_sending),
    ("failure while reading", _fail_reading),
    ("replug", _replug),
    ("another Scope on the unit", _other_scope),
]


@pytest.mark.parametrize("event", [e for _, e in EVENTS], ids=[n for n, _ in EVENTS])
def test_settings_are_sent_again_after(sim, settled, event):
    event(sim, settled)
    sim.clear_log()
    settled.capture()
    assert settings_sent(sim) == list(SETTINGS_COMMANDS)
    assert holds(sim, settled)
    sim.clear_log()
    settled.capture()
    assert settings_sent(sim) == []


def test_a_new_simulator_is_sent_the_settings(sim, settled):
    with scopekit.Simulator() as fresh:
        settled.capture()
        assert settings_sent(fresh) == list(SETTINGS_COMMANDS)
        assert holds(fresh, settled)
    sim.attach()
    settled.capture()
    assert settings_sent(sim) == list(SETTINGS_COMMANDS)


@pytest.mark.parametrize("timebase, record, channels", [
    (14, "short", (True, True)), (16, "long", (False, True)), (30, "short", (True, False))])
def test_each_capture_owns_its_arrays(sim, scope, timebase, record, channels):
    sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0)
    sim.set_signal(2, "square", frequency=2e3, amplitude=0.5)
    scope.timebase, scope.record_length = timebase, record
    scope.ch1.enabled, scope.ch2.enabled = channels
    scope.ch2.position = 150
    first = scope.capture()
    kept = {name: (first.samples[name].copy(), first.channel(name).copy())
            for name in first.settings.channels}
    sim.set_signal(1, "dc", amplitude=-0.7)
    sim.set_signal(2, "dc", amplitude=0.3)
    second = scope.capture()
    for name, (samples, volts) in kept.items():
        np.testing.assert_array_equal(first.samples[name], samples)
        np.testing.assert_array_equal(first.channel(name), volts)
        assert not np.array_equal(second.samples[name], samples)
        for a, b in ((first.samples[name], second.samples[name]),
                     (first.channel(name), second.channel(name))):
            assert not np.shares_memory(a, b)
        channel = getattr(scope, name)
        # The volts are the channel's own conversion of the samples, bit for bit.
        assert np.array_equal(second.channel(name), channel.volts(second.samples[name]))
    if first.time is not None:
        assert not np.shares_memory(first.time, second.time)
        np.testing.assert_array_equal(first.time, second.time)


def test_the_exports_keep_their_checked_prototypes(sim, scope):
    scope.capture()
    with pytest.raises(ctypes.ArgumentError, match="uint32_t"):
        raw.sdCaptureStart(2 ** 32)
