"""A unit of the oscilloscope, driven through the SDK's acquisition cycle."""

import ctypes
import math
import os
import time

import numpy as np

from . import _instrument as instrument
from . import _checks, _cycle, raw, simulator, usb as _usb
from . import export as _export, setup as _setup, stream as _stream
from ._checks import channel_index, choose, flag, integer, matching, number
from .capture import AutosetResult, Capture, RollSample, Settings, Spectrum
from .errors import NoDeviceError, ScopeError

COUPLINGS = {"dc": 1, "ac": 0}  # any code but 1 is AC
TRIGGER_SOURCES = {"ch1": 0, "ch2": 1, "ext": 3}
SLOPES = {"rising": 0, "falling": 1}
SWEEPS = {"auto": 0, "normal": 1, "single": 2}
RECORD_LENGTHS = {"short": instrument.SHORT_RECORD_SAMPLES, "long": instrument.LONG_RECORD_SAMPLES}
# A record length is also taken by its number of samples.
_RECORD_LENGTH_NAMES = {**RECORD_LENGTHS, **{n: n for n in RECORD_LENGTHS.values()}}
WINDOWS = {"rectangular": 0, "hann": 1, "hamming": 2, "blackman": 3, "triangular": 4, "flattop": 5}
# Bin counts of a spectrum: powers of two whose reduction blocks (10240 / 2n
# samples) cannot wrap the 16-bit block sums, up to the longest reduction.
SPECTRUM_BINS = tuple(2 ** k for k in range(5, 13))
_SPECTRUM_BIN_COUNTS = {n: n for n in SPECTRUM_BINS}

# The SDK's record-length codes: 10 is the short record, any other value the long one.
_SHORT_RECORD_CODE = 10
_LONG_RECORD_CODE = 3
_CHANNEL_MODES = {(True, False): 0, (False, True): 1, (True, True): 2}
_DEFAULT_POSITION = 128
_DEFAULT_AUX_LEVEL = 127
_CHANNEL_NAMES = ("ch1", "ch2")
_AUTOSET_LAST_TIMEBASE = 19
_ROLL_STEPS_PER_DIVISION = 50
_ROLL_MAX_IDLE_POLLS = 100
# A roll step is waited for with one scopelinkSleep, whose milliseconds are a 32-bit word.
_ROLL_MAX_STEP = (2 ** 32 - 2) / 1000
_LAST_POSITION = 255
_LAST_VOLT_INDEX = len(instrument.VOLTS_PER_DIVISION) - 1


def _spectrum_input(capture, channel, name):
    """The record, range, position and sample rate of `name` in the capture,
    each checked, as dsoFFTGetSamples and dsoFFT take them."""
    s = capture.settings
    if not isinstance(s, Settings):
        raise ValueError(f"capture settings {s!r} are not Settings")
    if name not in capture.samples:
        raise ValueError(f"channel {channel!r} was not digitised in the capture")
    if s.sample_rate is None:
        raise ValueError(f"a spectrum needs a whole record: timebase {s.timebase} reads "
                         f"{len(capture)} samples; use timebase 0 to "
                         f"{instrument.LAST_FULL_RECORD_TIMEBASE}")
    record = _checks.array(f"the capture's {name} samples", capture.samples[name], np.uint16,
                           lengths=tuple(RECORD_LENGTHS.values()), maximum=instrument.SAMPLE_MAX)
    volt_index = matching(f"the capture's {name} range", getattr(s, name + "_range"),
                          dict(enumerate(instrument.VOLTS_PER_DIVISION)), "V/div")
    position = integer(f"the capture's {name} position", getattr(s, name + "_position"), 0,
                       _LAST_POSITION)
    rate = number("the capture's sample rate", s.sample_rate, 0, above=True,
                  unit="samples per second")
    return (np.ascontiguousarray(record), instrument.VOLTS_PER_DIVISION[volt_index], position,
            rate)


def find_units():
    """The unit indexes (0 to 3) that answer sdSearchDevice."""
    return [unit for unit in range(instrument.UNIT_COUNT) if raw.sdSearchDevice(unit) == 1]


def _driver_name():
    attached = simulator.attached()
    return "the attached Simulator" if attached else "the platform driver (no Simulator attached)"


def _wants_usb(usb, usb_settings):
    """USB when asked for, or by default when no Simulator is attached and a
    configuration exists; otherwise the driver attached today."""
    if usb is not None:
        return bool(usb)
    if usb_settings is not None:
        return True
    return simulator.attached() is None and _usb.configured()


def _check(export, result, unit):
    if result == 0:
        raise ScopeError(export, f"failed on unit {unit} (it could not be opened or a transfer "
                                 f"failed)")
    return result


def _seconds_per_division(timebase):
    """The SDK's time per division of a timebase, None where it gives none."""
    seconds = ctypes.c_double(math.nan)
    raw.sdDisplaySampling(1, 1, 0, timebase, 0, ctypes.byref(seconds))
    return None if math.isnan(seconds.value) else seconds.value


def _nearest(kind, value, table, unit):
    """The key of `table` whose value lies nearest the positive number `value`
    by ratio; of two equally near, the first key of the table."""
    wanted = number(kind, value, 0, above=True, unit=unit)
    best = None
    for key, candidate in table.items():
        distance = abs(math.log(candidate / wanted))
        if best is None or distance < best[0] - 1e-12:
            best = (distance, key)
    return best[1]


class Channel(_cycle.Tracked):
    """One input: range in volts per division, coupling, position, on or off."""

    def __init__(self, index):
        self._index = integer("channel index", index, 0, len(_CHANNEL_NAMES) - 1)
        self.volt_index = 5  # 0.5 V/div
        self._coupling = "dc"
        self._position = _DEFAULT_POSITION
        self.enabled = True

    @property
    def name(self):
        return _CHANNEL_NAMES[self._index]

    @property
    def volt_index(self):
        """The SDK's index of the range, 0 (10 mV/div) to 8 (5 V/div)."""
        return self._volt_index

    @volt_index.setter
    def volt_index(self, value):
        self._volt_index = integer(f"{self.name} volt index", value, 0, _LAST_VOLT_INDEX)

    @property
    def enabled(self):
        """Whether the channel is digitised: True or False."""
        return self._enabled

    @enabled.setter
    def enabled(self, value):
        self._enabled = flag(f"{self.name} enabled", value)

    @property
    def range(self):
        """Volts per division: 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2 or 5."""
        return instrument.VOLTS_PER_DIVISION[self.volt_index]

    @range.setter
    def range(self, volts):
        self.volt_index = matching(f"{self.name} range", volts,
                                   dict(enumerate(instrument.VOLTS_PER_DIVISION)), "V/div")

    @property
    def coupling(self):
        return self._coupling

    @coupling.setter
    def coupling(self, value):
        choose(f"{self.name} coupling", value, COUPLINGS)
        self._coupling = value.lower()

    @property
    def position(self):
        """Screen position of the 0 V line: 0 at the top, 255 at the bottom."""
        return self._position

    @position.setter
    def position(self, value):
        self._position = integer(f"{self.name} position", value, 0, _LAST_POSITION)

    def volts(self, samples):
        """Calibrated samples (0 to 255, 255 at the top) in volts."""
        zero = instrument.SAMPLE_MAX - self._position
        return (np.asarray(samples, dtype=np.float64) - zero) * (
            self.range / instrument.COUNTS_PER_DIVISION)

    def level_position(self, volts):
        """The screen position at which this channel shows `volts`."""
        volts = number(f"{self.name} level", volts, unit="V")
        return self._position - round(volts * instrument.COUNTS_PER_DIVISION / self.range)

    def level_span(self):
        """The lowest and highest level in volts the screen can show."""
        step = self.range / instrument.COUNTS_PER_DIVISION
        return (self._position - 255) * step, self._position * step


class Trigger(_cycle.Tracked):
    """Source, slope, level and horizontal position of the trigger."""

    def __init__(self, scope):
        if not isinstance(scope, Scope):
            raise ValueError(f"trigger scope {scope!r} is not a Scope")
        self._scope = scope
        self._source = "ch1"
        self._slope = "rising"
        self._level = 0.0
        self._aux_position = _DEFAULT_AUX_LEVEL
        self._position = 50

    @property
    def source(self):
        """"ch1", "ch2" or "ext" (the external input)."""
        return self._source

    @source.setter
    def source(self, value):
        choose("trigger source", value, TRIGGER_SOURCES)
        self._source = value.lower()

    @property
    def slope(self):
        return self._slope

    @slope.setter
    def slope(self, value):
        choose("trigger slope", value, SLOPES)
        self._slope = value.lower()

    @property
    def position(self):
        """Percent of the record before the trigger, 0 to 100."""
        return self._position

    @position.setter
    def position(self, value):
        self._position = integer("trigger position", value, 0, instrument.LAST_TRIGGER_POSITION)

    def _source_channel(self):
        if self._source == "ext":
            return None
        return self._scope.channels[TRIGGER_SOURCES[self._source]]

    @property
    def level(self):
        """Trigger level in volts on the source channel (None for "ext")."""
        return None if self._source == "ext" else self._level

    @level.setter
    def level(self, volts):
        channel = self._source_channel()
        if channel is None:
            raise ValueError("the external source has no level in volts: set "
                             "trigger.level_position (0 to 255) instead")
        volts = number("trigger level", volts, unit="V")
        self._check_level(channel, volts)
        self._level = volts

    @staticmethod
    def _check_level(channel, volts):
        if not 0 <= channel.level_position(volts) <= 255:
            low, high = channel.level_span()
            raise ValueError(f"trigger level {volts:g} V lies outside what {channel.name} shows "
                             f"at {channel.range:g} V/div and position {channel.position}: "
                             f"{low:g} V to {high:g} V")

    @property
    def level_position(self):
        """The level as a screen position, 0 (top) to 255 (bottom)."""
        channel = self._source_channel()
        if channel is None:
            return self._aux_position
        self._check_level(channel, self._level)
        return channel.level_position(self._level)

    @level_position.setter
    def level_position(self, value):
        value = integer("trigger level position", value, 0, _LAST_POSITION)
        channel = self._source_channel()
        if channel is None:
            self._aux_position = value
        else:
            self._level = (channel.position - value) * channel.range / \
                instrument.COUNTS_PER_DIVISION


class Scope(_cycle.Tracked):
    """One unit of the oscilloscope.

    Settings are kept here and sent to the unit before a capture, roll or
    spectrum whenever they may differ from what it holds (a setting changed,
    autoset, a failure, a replug, a new driver), so a capture is always taken
    with the settings it reports.
    """

    def __init__(self, unit=None, usb=None, usb_settings=None):
        """usb=True attaches libscopeusb with usb_settings (a settings text) or
        the configuration scopeusbLoadSettings finds; usb=None does so too when
        no Simulator is attached and a configuration exists. `source` names
        the driver read."""
        self._cycle = _cycle.Cycle()
        self._usb = None
        if _wants_usb(usb, usb_settings):
            self._usb = _usb.attach(usb_settings)
            self.source = self._usb.source
            try:
                self.unit = self._open_usb(unit)
            except BaseException:
                self.close()
                raise
        else:
            self.source = _driver_name()
            self.unit = self._open(unit)
        self.ch1 = Channel(0)
        self.ch2 = Channel(1)
        self.channels = (self.ch1, self.ch2)
        self.trigger = Trigger(self)
        for part in (self.ch1, self.ch2, self.trigger):
            part._cycle = self._cycle
        self._timebase = 16
        self._record_length = instrument.SHORT_RECORD_SAMPLES
        self._sweep = "auto"
        self._setup_kept = _setup.kept_defaults()  # what a setup holds that a Scope does not use
        self._levels = np.zeros(instrument.LEVEL_ENTRIES, dtype=np.uint16)
        _check("sdGetChannelLevel",
               raw.sdGetChannelLevel(self.unit, raw.words(self._levels), len(self._levels)),
               self.unit)
        raw.sdInitLevelRange(self.unit)

    @staticmethod
    def _open(unit):
        if unit is None:
            units = find_units()
            if not units:
                raise NoDeviceError(f"no unit answered: probed units 0 to "
                                    f"{instrument.UNIT_COUNT - 1} through {_driver_name()}")
            return units[0]
        unit = _checks.unit_index(unit, instrument.UNIT_COUNT)
        if raw.sdSearchDevice(unit) != 1:
            raise NoDeviceError(f"unit {unit} did not answer (probed through {_driver_name()}; "
                                f"units found: {find_units() or 'none'})")
        return unit

    def _open_usb(self, unit):
        try:
            return self._open(unit)
        except NoDeviceError as error:
            raise NoDeviceError(f"no unit answered over {self.source}: "
                                f"{self._usb.status() or 'no status'}") from error

    def close(self):
        """Detaches and releases the USB table this Scope attached; no device
        handle stays open between calls."""
        if getattr(self, "_usb", None) is not None:
            self._usb.close()
            self._usb = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        return f"Scope(unit={self.unit})"

    # ---------------------------------------------------------------- timebase

    @property
    def timebase(self):
        """Timebase index 0 to 37, 0 the fastest; 25 to 37 are the slow ones."""
        return self._timebase

    @timebase.setter
    def timebase(self, value):
        self._timebase = integer("timebase", value, 0, instrument.LAST_TIMEBASE)

    def _both_channels(self):
        return self.ch1.enabled and self.ch2.enabled

    @property
    def sample_rate(self):
        """Samples per second per channel; None on the slow timebases."""
        return instrument.sample_rate(self._timebase, self._both_channels())

    @sample_rate.setter
    def sample_rate(self, rate):
        self.set_sample_rate(rate)

    def set_sample_rate(self, rate, nearest=False):
        """Chooses the timebase of `rate` samples per second per channel and
        gives the rate set. With nearest=True a rate between two of the
        instrument's takes the nearer one (by ratio) instead of being refused."""
        both = self._both_channels()
        # Timebases 0 to 9 share one clock; the last of them shows the most.
        rates = {tb: instrument.sample_rate(tb, both)
                 for tb in reversed(range(instrument.LAST_FULL_RECORD_TIMEBASE + 1))}
        choice = _nearest if flag("nearest", nearest) else matching
        self._timebase = choice("sample rate", rate, rates, "samples per second")
        return self.sample_rate

    @property
    def time_per_div(self):
        """The SDK's time per division of the timebase (None where it gives none)."""
        return _seconds_per_division(self._timebase)

    @time_per_div.setter
    def time_per_div(self, seconds):
        self.set_time_per_div(seconds)

    def set_time_per_div(self, seconds, nearest=False):
        """Chooses the timebase of the SDK's time per division `seconds` and
        gives the time set. With nearest=True a time between two of the table's
        takes the nearer one (by ratio) instead of being refused."""
        table = {tb: _seconds_per_division(tb)
                 for tb in range(instrument.LAST_FULL_RECORD_TIMEBASE + 1)}
        choice = _nearest if flag("nearest", nearest) else matching
        self._timebase = choice("time per division", seconds,
                                {tb: s for tb, s in table.items() if s is not None}, "s")
        return self.time_per_div

    @property
    def record_length(self):
        """Samples per channel: 10240 ("short") or 32768 ("long")."""
        return self._record_length

    @record_length.setter
    def record_length(self, value):
        self._record_length = choose("record length", value, _RECORD_LENGTH_NAMES)

    @property
    def sweep(self):
        """"auto" (forces a trigger after a while), "normal" or "single"."""
        return self._sweep

    @sweep.setter
    def sweep(self, value):
        choose("sweep", value, SWEEPS)
        self._sweep = value.lower()

    # ---------------------------------------------------------------- records

    def _channel_mode(self):
        mode = _CHANNEL_MODES.get((self.ch1.enabled, self.ch2.enabled))
        if mode is None:
            raise ValueError("no channel is enabled: enable ch1, ch2 or both")
        return mode

    def _setup(self):
        code = _SHORT_RECORD_CODE if self._record_length == instrument.SHORT_RECORD_SAMPLES \
            else _LONG_RECORD_CODE
        return raw.CaptureSetup(TRIGGER_SOURCES[self.trigger.source], self._channel_mode(),
                                self._timebase, self.trigger.position, code, 0)

    def _trigger_settings(self):
        return raw.TriggerSettings(0, 0, 0, SWEEPS[self._sweep], SLOPES[self.trigger.slope])

    def _positions(self):
        levels = [self.ch1.position, self.ch2.position, _DEFAULT_AUX_LEVEL]
        slot = min(TRIGGER_SOURCES[self.trigger.source], 2)
        levels[slot] = self.trigger.level_position
        return raw.ChannelPositions(self.ch1.position, self.ch2.position, *levels)

    def settings(self):
        """The current settings, as a Capture reports them."""
        return Settings(
            channels=tuple(c.name for c in self.channels if c.enabled),
            ch1_range=self.ch1.range, ch2_range=self.ch2.range,
            ch1_coupling=self.ch1.coupling, ch2_coupling=self.ch2.coupling,
            ch1_position=self.ch1.position, ch2_position=self.ch2.position,
            timebase=self._timebase, sample_rate=self.sample_rate,
            time_per_div=self.time_per_div, record_length=self._record_length,
            trigger_source=self.trigger.source, trigger_slope=self.trigger.slope,
            trigger_level=self.trigger.level, trigger_level_position=self.trigger.level_position,
            trigger_position=self.trigger.position, sweep=self._sweep)

    @staticmethod
    def _coupling_code(channel):
        return COUPLINGS[channel.coupling]

    def apply(self):
        """Sends every setting to the unit now (capture, roll and spectrum do it
        when the unit may hold others); gives copies of the records sent."""
        cycle = self._cycle
        cycle.program(self)
        return tuple(type(record).from_buffer_copy(record)
                     for record in (cycle.setup, cycle.trigger, cycle.positions))

    # ---------------------------------------------------------------- capture

    def _samples_read(self):
        if self._timebase > instrument.LAST_FULL_RECORD_TIMEBASE:
            return instrument.SLOW_READOUT_SAMPLES
        return self._record_length

    def _trigger_index(self, samples):
        if self._timebase > instrument.LAST_FULL_RECORD_TIMEBASE:
            return None
        return min(int(self.trigger.position * (samples / 100.0)), samples - 1)

    def capture(self, max_polls=1000):
        """Runs the SDK cycle (sdGetData) until it reads a capture, at most
        `max_polls` (1 or more) times; gives a Capture."""
        max_polls = integer("max_polls", max_polls, 1)
        settings, samples, volts, time_axis, trigger_index = self._cycle.capture(self, max_polls)
        return Capture(volts[0], volts[1], time_axis, trigger_index, settings, samples,
                       self._export_metadata())

    def _no_capture(self, max_polls):
        unit = self.unit
        detail = f"read no capture in {max_polls} polls"
        if raw.dsoSearchDevice(unit) != 1:
            detail += f" (unit {unit} no longer answers dsoSearchDevice)"
        elif self._sweep != "auto":
            detail += f" ({self._sweep} sweep waits for the trigger: check its source and level)"
        return ScopeError("sdGetData", detail)

    # ---------------------------------------------------------------- setups

    def setup_document(self):
        """The whole setup as the JSON document's dict (docs/using.md)."""
        return _setup.document(self, self._setup_kept)

    def save_setup(self, path):
        """Writes the setup as JSON to `path`; gives the path. SetupError
        when it cannot be written (the old file then stays whole)."""
        return _setup.save(path, _setup.to_text(self, self._setup_kept))

    def load_setup(self, path):
        """Reads a setup file written by save_setup, the demo or the viewer.
        A bad or foreign file raises SetupError naming the file, the key, the
        value and what is allowed, and changes nothing."""
        text = _setup.load(path)
        try:
            _setup.load_text(self, self._setup_kept, text)
        except _setup.SetupError as error:
            raise _setup.SetupError(f"{os.fspath(path)}: {error}") from None

    def load_setup_text(self, text):
        """The same from the document's text."""
        if not isinstance(text, str):
            raise ValueError(f"setup text {text!r} is not a str")
        _setup.load_text(self, self._setup_kept, text)

    def _export_metadata(self):
        return _export.metadata(self.setup_document(), self.sample_rate, _export.now(),
                                f"unit {self.unit} via {self.source}")

    # ---------------------------------------------------------------- streaming

    def stream(self, count=None, path=None, format=None, roll=False, progress=False, step=None,
               max_polls=1000):
        """An iterator of `count` captures (None: until the caller stops), or
        of roll samples with roll=True (step as roll() takes it), holding only
        the newest. With `path`, each is written as it comes to a CSV or .npz
        file (by its suffix, or `format` 'csv' / 'npz'); scopekit.stream's
        docstring gives the layout. progress=True prints a progress line on
        stderr (or on the file given)."""
        count = _stream.check_count(count)
        progress = _stream.check_progress(progress)
        if path is not None:
            _stream._format_of(path, format)
        metadata = self._export_metadata()
        if flag("roll", roll):
            return _stream.stream_roll(self, count, path, format, progress, step, metadata)
        max_polls = integer("max_polls", max_polls, 1)
        return _stream.stream_captures(self, count, path, format, progress, max_polls, metadata)

    # ---------------------------------------------------------------- analysis

    def autoset(self):
        """Lets the SDK choose the enabled channels' ranges and a timebase
        (sdAutoset), and takes them; positions, coupling, slope, trigger
        position and level stay (a level the new range cannot show becomes 0 V).

        sdAutoset reports success whatever its transfers did, so the unit must
        then still answer and deliver one capture with the new settings (taken
        in auto sweep, so that it waits for no trigger). When it does not,
        autoset raises ScopeError with the settings as they were before, sent
        to the unit again if it answers."""
        saved = self._state()
        setup, trigger, positions = self._setup(), self._trigger_settings(), self._positions()
        self._cycle.dirty = True  # sdAutoset leaves the unit with settings of its own
        result = raw.AutosetSettings(ch1Autoset=int(self.ch1.enabled),
                                     ch2Autoset=int(self.ch2.enabled))
        _check("sdAutoset", raw.sdAutoset(self.unit, ctypes.byref(setup), ctypes.byref(result),
                                          ctypes.byref(trigger), ctypes.byref(positions),
                                          raw.words(self._levels)), self.unit)
        try:
            found = self._take_autoset(result)
            self._confirm_settings()
        except ScopeError as error:
            raise self._autoset_failed(saved, error) from error
        return AutosetResult(self.ch1.range, self.ch2.range, found[0], found[1],
                             self._timebase, self.trigger.source)

    def _take_autoset(self, result):
        volt_indexes = (result.ch1VoltIndex, result.ch2VoltIndex)
        if max(volt_indexes) > _LAST_VOLT_INDEX:
            raise ScopeError("sdAutoset", f"chose volt indexes {volt_indexes}, beyond 0 to "
                                          f"{_LAST_VOLT_INDEX}")
        self.ch1.volt_index, self.ch2.volt_index = volt_indexes
        found = (bool(result.ch1Autoset), bool(result.ch2Autoset))
        # A channel's timebase trials ran at its time index + 1: the timebase at
        # which autoset saw 2000 to 5000 samples a period.
        time_indexes = (result.ch1TimeIndex, result.ch2TimeIndex)
        source = next((i for i in range(2) if found[i]), None)
        if source is not None:
            self._timebase = min(time_indexes[source] + 1, _AUTOSET_LAST_TIMEBASE)
            self.trigger.source = _CHANNEL_NAMES[source]
        channel = self.trigger._source_channel()
        if channel is not None and not 0 <= channel.level_position(self.trigger._level) <= \
                _LAST_POSITION:
            self.trigger._level = 0.0
        return found

    def _confirm_settings(self):
        """Raises ScopeError unless the unit answers and delivers a capture."""
        if raw.sdSearchDevice(self.unit) != 1:
            raise ScopeError("sdSearchDevice", f"unit {self.unit} no longer answers")
        sweep, self._sweep = self._sweep, "auto"
        try:
            self.capture()
        finally:
            self._sweep = sweep

    def _state(self):
        """Every setting of the scope, its channels and its trigger, to restore."""
        return [(part, dict(vars(part))) for part in (self, self.ch1, self.ch2, self.trigger)]

    def _autoset_failed(self, saved, error):
        for part, attributes in saved:
            vars(part).update(attributes)
        self._cycle.dirty = True
        outcome = f"unit {self.unit} does not answer; they are sent with the next call"
        if raw.sdSearchDevice(self.unit) == 1:
            try:
                self.apply()
                outcome = f"sent to unit {self.unit} again"
            except ScopeError as reprogramming:
                outcome = f"sending them to unit {self.unit} again failed ({reprogramming})"
        return ScopeError("sdAutoset", f"the unit did not confirm the chosen settings ({error}); "
                                       f"the settings before autoset are restored and {outcome}")

    def spectrum(self, channel=1, window="hann", bins=1024, capture=None):
        """The amplitude spectrum of a channel through dsoFFTGetSamples and
        dsoFFT, of `capture` (a Capture of a whole record) or of a new one."""
        index = channel_index(channel)
        window_type = choose("window", window, WINDOWS)
        bins = choose("bins", bins, _SPECTRUM_BIN_COUNTS)
        if capture is not None and not isinstance(capture, Capture):
            raise ValueError(f"capture {capture!r} is not a Capture")
        capture = capture if capture is not None else self.capture()
        name = _CHANNEL_NAMES[index]
        record, volts_per_division, position, rate = _spectrum_input(capture, channel, name)
        reduced = np.zeros(max(2 * bins, 8192), dtype=np.uint16)
        _check("dsoFFTGetSamples", raw.dsoFFTGetSamples(raw.words(record), bins,
                                                        raw.words(reduced)), self.unit)
        setup = raw.FftSetup(0, window_type, bins, 0, volts_per_division)
        amplitudes = np.zeros(bins, dtype=np.float64)
        _check("dsoFFT", raw.dsoFFT(ctypes.byref(setup), raw.words(reduced), position,
                                    raw.doubles(amplitudes)), self.unit)
        # Every reduction spans the record's first 10240 samples, so a bin is
        # the record's rate over 10240 whatever the bin count.
        frequencies = np.arange(bins) * (rate / instrument.SHORT_RECORD_SAMPLES)
        return Spectrum(frequencies, amplitudes, name, window.lower(), bins)

    # ---------------------------------------------------------------- roll mode

    def _clock(self):
        attached = simulator.attached()
        return (lambda: attached.now) if attached else time.monotonic

    def roll(self, samples=None, step=None):
        """Roll mode (sdGetScrollData): yields a RollSample per step, `samples`
        of them (0 or more; None: until the caller stops). `step` is the time
        between steps in seconds (above 0, up to the longest single wait of
        scopelinkSleep, 4294967.294 s), by default a fiftieth of the SDK's time
        per division.
        Waits go through scopelinkSleep, so on the Simulator they pass in
        simulated time; times are those of the clock of the attached Simulator
        (simulated seconds) or the monotonic clock."""
        if samples is not None:
            samples = integer("roll samples", samples, 0)
        if step is None:
            per_division = self.time_per_div
            if per_division is None:
                raise ValueError(f"timebase {self._timebase} has no time per division: "
                                 f"give roll() a step in seconds")
            step = per_division / _ROLL_STEPS_PER_DIVISION
        return self._roll(samples, number("roll step", step, 0, _ROLL_MAX_STEP, above=True,
                                          unit="s"))

    def _roll(self, samples, step):
        setup, _, positions = self.apply()
        self._cycle.dirty = True  # the next capture starts from a fresh programming
        clock = self._clock()
        roll = [np.zeros(instrument.ROLL_VALUES, dtype=np.uint16) for _ in range(2)]
        buffers = [np.zeros(self._record_length, dtype=np.uint16) for _ in range(2)]
        timing = raw.RollTiming(clock(), step * _ROLL_STEPS_PER_DIVISION, 0.0, 0.0)

        def poll():
            raw.sdGetScrollData(self.unit, ctypes.byref(setup), ctypes.byref(positions),
                                ctypes.byref(timing), 0, 0, raw.words(buffers[0]),
                                raw.words(buffers[1]), raw.words(roll[0]), raw.words(roll[1]),
                                0, 0, 0)

        # The first step reads a capture of these settings, each step forces the next.
        _check("sdCaptureStart", raw.sdCaptureStart(self.unit), self.unit)
        raw.sdForceTrigger(self.unit)
        poll()  # starts the record
        origin = timing.lastStep
        made = 0
        while samples is None or made < samples:
            for _ in range(_ROLL_MAX_IDLE_POLLS):
                wait = timing.lastStep + step - clock()
                if wait >= 0:
                    raw.scopelinkSleep(math.floor(wait * 1000) + 1)
                timing.now = clock()
                before = timing.lastStep
                poll()
                if timing.lastStep != before:
                    break
            else:
                raise ScopeError("sdGetScrollData", f"made no step in {_ROLL_MAX_IDLE_POLLS} "
                                                    f"polls")
            made += 1
            yield RollSample(timing.now - origin, *(
                float(c.volts(roll[c._index][-1])) if c.enabled else None
                for c in self.channels))
