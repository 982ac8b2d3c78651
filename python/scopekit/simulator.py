"""The simulated instrument behind scopelink's driver seam."""

import ctypes

from . import _checks, _cycle, raw
from ._checks import channel_index, choose, flag, integer, number
from .errors import ScopeError

WAVEFORMS = {"sine": raw.SCOPESIM_SINE, "square": raw.SCOPESIM_SQUARE,
             "triangle": raw.SCOPESIM_TRIANGLE, "sawtooth": raw.SCOPESIM_SAWTOOTH,
             "dc": raw.SCOPESIM_DC, "noise": raw.SCOPESIM_NOISE}
# The I/O controls a fault can be limited to (scope/driver.h); "any" is every one.
CONTROLS = {"any": 0, "vendor": 0x222059, "write": 0x222051, "read": 0x22204E}
# The simulator's counts and sizes, and the noise seed, are 32-bit words.
_WORD_MAX = 2 ** 32 - 1

_attached = None


def attached():
    """The Simulator attached to scopelink, or None."""
    return _attached


def _unit(unit):
    return _checks.unit_index(unit, raw.SCOPESIM_UNIT_COUNT)


def _count(name, value):
    return integer(name, value, 0, _WORD_MAX)


class Simulator:
    """A simulated instrument: unit 0 plugged in, 0 V on every input.

    As a context manager it attaches itself to scopelink on entry and
    detaches and destroys itself on exit:

        with scopekit.Simulator() as sim:
            sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0)
            with scopekit.Scope() as scope:
                capture = scope.capture()
    """

    def __init__(self):
        self._handle = raw.scopesimCreate()
        if not self._handle:
            raise ScopeError("scopesimCreate", "the simulator could not be created")

    # ---------------------------------------------------------------- life cycle

    def attach(self):
        """Routes every scopelink call to this simulator."""
        global _attached
        self._check_open()
        raw.scopelinkSetDriver(raw.scopesimDriver(self._handle))
        _cycle.driver_changed()
        _attached = self
        return self

    def detach(self):
        """Gives scopelink its platform driver back, if this simulator is attached."""
        global _attached
        if _attached is self:
            raw.scopelinkSetDriver(None)
            _cycle.driver_changed()
            _attached = None

    def close(self):
        if self._handle:
            self.detach()
            raw.scopesimDestroy(self._handle)
            self._handle = None

    def __enter__(self):
        return self.attach()

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:  # interpreter shutdown: the libraries may be gone
            pass

    def _check_open(self):
        if not self._handle:
            raise ValueError("the simulator is closed")
        return self._handle

    def _call(self, export, *arguments):
        if getattr(raw, export)(self._check_open(), *arguments) != 1:
            raise ScopeError(export, "the simulator refused the call")

    # ---------------------------------------------------------------- signals

    @staticmethod
    def _signal(waveform, frequency, amplitude, offset, phase, noise, seed):
        """The signal record, each value checked against the simulator's limits."""
        volts = raw.SCOPESIM_MAX_VOLTS
        code = choose("waveform", waveform, WAVEFORMS)
        frequency = number("frequency", frequency, 0, raw.SCOPESIM_MAX_FREQUENCY, unit="Hz")
        amplitude = number("amplitude", amplitude, -volts, volts, unit="V")
        signal = raw.ScopeSimSignal()
        raw.scopesimSignalInit(ctypes.byref(signal), code, frequency, amplitude)
        signal.offset = number("offset", offset, -volts, volts, unit="V")
        signal.phase = number("phase", phase, unit="degrees")
        signal.noise = number("noise", noise, 0, volts, unit="V rms")
        signal.seed = _count("seed", seed)
        return signal

    def set_signal(self, channel, waveform="sine", frequency=1000.0, amplitude=1.0, offset=0.0,
                   phase=0.0, noise=0.0, seed=0, unit=0):
        """Feeds a channel (1 or 2) of `unit`: frequency in Hz (0 to
        raw.SCOPESIM_MAX_FREQUENCY), amplitude in V peak and offset in V (within
        +-raw.SCOPESIM_MAX_VOLTS), phase in degrees (any finite number), noise in
        V rms (0 to raw.SCOPESIM_MAX_VOLTS), seed 0 to 2^32 - 1."""
        self._check_open()
        unit, index = _unit(unit), channel_index(channel)
        signal = self._signal(waveform, frequency, amplitude, offset, phase, noise, seed)
        self._call("scopesimSetSignal", unit, index, ctypes.byref(signal))

    def set_external_signal(self, waveform="sine", frequency=1000.0, amplitude=1.0, offset=0.0,
                            phase=0.0, noise=0.0, seed=0, unit=0):
        """Feeds the external trigger input of `unit`."""
        self._check_open()
        unit = _unit(unit)
        signal = self._signal(waveform, frequency, amplitude, offset, phase, noise, seed)
        self._call("scopesimSetExternalSignal", unit, ctypes.byref(signal))

    # ---------------------------------------------------------------- units

    def plug(self, unit, plugged=True):
        """Plugs a unit in (a power cycle when it was out) or pulls it out."""
        self._call("scopesimPlug", _unit(unit), int(flag("plugged", plugged)))
        _cycle.driver_changed()

    def unplug(self, unit):
        self.plug(unit, False)

    def is_plugged(self, unit):
        return raw.scopesimIsPlugged(self._check_open(), _unit(unit)) == 1

    def set_high_speed(self, unit, high_speed=True):
        """512-byte bulk reads (high speed, the default) or 64-byte ones."""
        self._call("scopesimSetHighSpeed", _unit(unit), int(flag("high_speed", high_speed)))

    # ---------------------------------------------------------------- faults

    def fail_controls(self, unit=0, control="any", skip=0, count=1):
        """Lets `skip` I/O controls of the kind pass, then fails `count` of them.
        control: "any", "vendor", "write" or "read"."""
        self._call("scopesimFailControls", _unit(unit), choose("control", control, CONTROLS),
                   _count("skip", skip), _count("count", count))

    def short_reads(self, unit=0, skip=0, count=1, size=0):
        """Lets `skip` bulk reads pass, then delivers at most `size` bytes in `count` of them."""
        self._call("scopesimShortReads", _unit(unit), _count("skip", skip), _count("count", count),
                   _count("size", size))

    def clear_faults(self):
        raw.scopesimClearFaults(self._check_open())

    # ---------------------------------------------------------------- inspection

    @property
    def now(self):
        """Simulated seconds since creation."""
        return raw.scopesimNow(self._check_open()) * 1e-9

    def status(self, unit=0):
        """What `unit` has understood from the wire (a ScopeSimStatus record)."""
        status = raw.ScopeSimStatus()
        self._call("scopesimGetStatus", _unit(unit), ctypes.byref(status))
        return status

    @property
    def open_handles(self):
        return raw.scopesimOpenHandles(self._check_open())

    def log(self):
        """The traffic log, oldest line first."""
        handle = self._check_open()
        lines = []
        for index in range(raw.scopesimLogSize(handle)):
            size = raw.scopesimLogLine(handle, index, None, 0) + 1
            buffer = ctypes.create_string_buffer(size)
            raw.scopesimLogLine(handle, index, buffer, size)
            lines.append(buffer.value.decode())
        return lines

    def clear_log(self):
        raw.scopesimLogClear(self._check_open())
