"""A Scope's acquisition cycle with its ctypes arguments built once.

The unit is sent its settings only when they may differ from what it holds:
after a setting changed, and after autoset, a failure, a replug or a new
driver. Everything a capture needs from its settings (the records, the
volts of a sample, the time axis, the Settings) is made once with them.
"""

import ctypes

import numpy as np

from . import _instrument as instrument
from . import raw
from .errors import ScopeError

# sdGetData copies entry 1 (clamped to 0..255) into entry 0 of both buffers
# when it reads a capture, so a word outside that range there marks "no read yet".
_NOT_READ = 0xFFFF

# Bumped when what every unit holds is unknown again: a driver attached or
# detached, a unit plugged or pulled.
_driver_generation = 0
# The Cycle that last sent its settings to each unit: another Scope's on the
# same unit makes this one's stale.
_programmed_by = {}


def driver_changed():
    """Every unit must be sent its settings again before its next capture."""
    global _driver_generation
    _driver_generation += 1


class Tracked:
    """Marks its Cycle dirty on every assignment to one of its attributes, so
    that every setter, and every direct write, makes the next capture send
    the settings again."""

    _cycle = None

    def __setattr__(self, name, value):
        object.__setattr__(self, name, value)
        cycle = self._cycle
        if cycle is not None:
            cycle.dirty = True


def _check(export, result, unit):
    if result == 0:
        raise ScopeError(export, f"failed on unit {unit} (it could not be opened or a transfer "
                                 f"failed)")
    return result


class Cycle:
    """The records, bound exports and per-settings values of one Scope."""

    def __init__(self):
        self.dirty = True
        self._generation = None
        # The front end's relays are written only where scopekit remembers
        # another state; after a power cycle, a new driver or a failed send
        # the unit may hold others, so the memory is dropped and the level
        # table read again before the next send. A new Scope has just done so.
        self._relays_known = True
        self._relays_generation = _driver_generation
        self.setup = raw.CaptureSetup()
        self.trigger = raw.TriggerSettings()
        self.positions = raw.ChannelPositions()
        self._addresses = tuple(ctypes.addressof(r)
                                for r in (self.setup, self.trigger, self.positions))
        self._set_voltage = raw.unchecked("sdSetVoltageAndCoupling")
        self._set_filters = raw.unchecked("sdSetFilt")
        self._set_offset = raw.unchecked("sdSetOffset")
        self._set_trigger = raw.unchecked("sdSetTriggerAndSampleRate")
        self._capture_start = raw.unchecked("sdCaptureStart")
        self._trigger_enabled = raw.unchecked("sdTriggerEnabled")
        self._get_data = raw.unchecked("sdGetData")
        self._sent = None

    def current(self, unit):
        """Whether the unit holds this cycle's settings as last sent."""
        return (not self.dirty and self._generation == _driver_generation
                and _programmed_by.get(unit) is self)

    def program(self, scope):
        """Sends every setting of `scope` to its unit and keeps what a capture
        of them needs. Any failure leaves the cycle dirty."""
        self.dirty = True
        setup, trigger, positions = scope._setup(), scope._trigger_settings(), scope._positions()
        settings = scope.settings()
        unit, source = scope.unit, setup.triggerSource
        volts = (scope.ch1.volt_index, scope.ch2.volt_index)
        couplings = (scope._coupling_code(scope.ch1), scope._coupling_code(scope.ch2))
        for record, value in ((self.setup, setup), (self.trigger, trigger),
                              (self.positions, positions)):
            ctypes.memmove(ctypes.addressof(record), ctypes.addressof(value),
                           ctypes.sizeof(record))
        setup_address, trigger_address, positions_address = self._addresses
        levels = scope._levels.ctypes.data
        _programmed_by.pop(unit, None)
        if not self._relays_known or self._relays_generation != _driver_generation:
            _check("sdGetChannelLevel",
                   raw.sdGetChannelLevel(unit, raw.words(scope._levels), len(scope._levels)),
                   unit)
            raw.sdInitLevelRange(unit)
            self._relays_known, self._relays_generation = True, _driver_generation
        _check("sdSetVoltageAndCoupling",
               self._set_voltage(unit, *volts, *couplings, source), unit)
        _check("sdSetFilt", self._set_filters(unit, trigger_address), unit)
        _check("sdSetOffset",
               self._set_offset(unit, positions_address, *volts, source, levels), unit)
        _check("sdSetTriggerAndSampleRate",
               self._set_trigger(unit, trigger.triggerSlope, setup_address,
                                 trigger.triggerFilter), unit)
        self._keep(scope, settings, volts, levels)
        _programmed_by[unit] = self
        self._generation = _driver_generation
        self.dirty = False

    def _keep(self, scope, settings, volts, levels):
        count = scope._samples_read()
        trigger_index = scope._trigger_index(count)
        rate = settings.sample_rate
        time_axis = None if rate is None else (np.arange(count) - trigger_index) / rate
        # A channel's volts: (sample - zero) * step, zero being the sample of 0 V.
        scales = tuple((c.name, c._index, float(instrument.SAMPLE_MAX - c.position),
                        c.range / instrument.COUNTS_PER_DIVISION) if c.enabled else None
                       for c in scope.channels)
        arm = 1 if scope.sweep == "single" else 0
        # Unpacked at once by _read; the last two are sdGetData's arguments
        # before and after its two buffers.
        self._sent = (settings, scope._record_length, count, trigger_index, time_axis, scales,
                      (scope.unit, *volts), (*self._addresses, levels, arm))

    def capture(self, scope, max_polls):
        """(settings, samples, volts, time axis, trigger index) of one capture."""
        try:
            if not self.current(scope.unit):
                self.program(scope)
            return self._read(scope, max_polls)
        except BaseException:
            self.dirty = True
            self._relays_known = False
            raise

    def _read(self, scope, max_polls):
        settings, length, count, trigger_index, time_axis, scales, head, tail = self._sent
        unit = head[0]
        # Each capture reads into arrays of its own, so no later one overwrites it.
        buffers = (np.zeros(length, dtype=np.uint16), np.zeros(length, dtype=np.uint16))
        first = buffers[0]
        addresses = (first.ctypes.data, buffers[1].ctypes.data)
        _check("sdCaptureStart", self._capture_start(unit), unit)
        self._trigger_enabled(unit)
        get_data = self._get_data
        for _ in range(max_polls):
            first[0] = _NOT_READ
            get_data(*head, *addresses, *tail)
            if first[0] != _NOT_READ:
                break
        else:
            raise scope._no_capture(max_polls)
        samples, volts = {}, [None, None]
        for scale in scales:
            if scale is not None:
                name, index, zero, step = scale
                record = samples[name] = buffers[index][:count]
                values = volts[index] = np.subtract(record, zero, dtype=np.float64)
                values *= step
        return (settings, samples, volts, None if time_axis is None else time_axis.copy(),
                trigger_index)
