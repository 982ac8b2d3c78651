"""ctypes prototypes of every export of libscopelink, libscopekit and libscopesim.

The table below mirrors cmake/exports.txt row for row (library, name, result,
arguments); tests/test_raw.py checks it against that table and against the
loaded libraries, so the binding cannot drift from them. Pointer arguments
carry the record type the headers give them; integer arguments refuse what
their C type cannot hold instead of wrapping it.

Exports are module attributes, bound on first use:

    from scopekit import raw
    raw.dsoSearchDevice(0)
"""

import ctypes
from ctypes import (POINTER, Structure, c_char_p, c_double, c_int, c_int32, c_uint8, c_uint16,
                    c_uint32, c_uint64, c_void_p)
from typing import NamedTuple

import numpy as np

from . import _checks, _loader


# ---------------------------------------------------------------- records (scope/records.h)

class _Record(Structure):
    def __repr__(self):
        def show(value):
            return list(value) if isinstance(value, ctypes.Array) else value
        fields = ", ".join(f"{name}={show(getattr(self, name))!r}" for name, _ in self._fields_)
        return f"{type(self).__name__}({fields})"


class CaptureSetup(_Record):
    _fields_ = [("triggerSource", c_uint16), ("channelMode", c_uint16), ("timebase", c_uint16),
                ("triggerPosition", c_uint16), ("recordLength", c_uint16),
                ("alternateTrigger", c_uint16)]


class TriggerSettings(_Record):
    _fields_ = [("ch1Filter", c_uint16), ("ch2Filter", c_uint16), ("triggerFilter", c_uint16),
                ("sweepMode", c_uint16), ("triggerSlope", c_uint16)]


class ChannelPositions(_Record):
    _fields_ = [("ch1Position", c_uint16), ("ch2Position", c_uint16),
                ("ch1TriggerLevel", c_uint16), ("ch2TriggerLevel", c_uint16),
                ("auxTriggerLevel", c_uint16)]


class FftSetup(_Record):
    _fields_ = [("reserved", c_uint16), ("windowType", c_uint16), ("binCount", c_uint16),
                ("padding", c_uint16), ("divisionValue", c_double)]


class PanelGeometry(_Record):
    _fields_ = [("width", c_uint16), ("height", c_uint16), ("leftMargin", c_uint16),
                ("rightMargin", c_uint16), ("topMargin", c_uint16), ("bottomMargin", c_uint16)]


class TraceColor(_Record):
    _fields_ = [("red", c_uint16), ("green", c_uint16), ("blue", c_uint16)]


class RollTiming(_Record):
    _fields_ = [("now", c_double), ("interval", c_double), ("lastStep", c_double),
                ("started", c_double)]


class AutosetSettings(_Record):
    _fields_ = [("reserved", c_uint16), ("ch1VoltIndex", c_uint16), ("ch2VoltIndex", c_uint16),
                ("ch1TimeIndex", c_uint16), ("ch2TimeIndex", c_uint16), ("ch1Grounded", c_uint16),
                ("ch2Grounded", c_uint16), ("ch1Autoset", c_uint16), ("ch2Autoset", c_uint16)]


# ---------------------------------------------------------------- simulator records (scope/sim.h)

SCOPESIM_UNIT_COUNT = 4
SCOPESIM_LEVEL_ENTRIES = 44
SCOPESIM_FLASH_SIZE = 524288
SCOPESIM_POLL_STEP_MS = 20000
SCOPESIM_MAX_FREQUENCY = 1e9
SCOPESIM_MAX_VOLTS = 1000.0
SCOPESIM_SINE, SCOPESIM_SQUARE, SCOPESIM_TRIANGLE, SCOPESIM_SAWTOOTH, SCOPESIM_DC, \
    SCOPESIM_NOISE = range(6)


class ScopeSimSignal(_Record):
    _fields_ = [("waveform", c_uint32), ("frequency", c_double), ("amplitude", c_double),
                ("offset", c_double), ("phase", c_double), ("noise", c_double),
                ("seed", c_uint32)]


class ScopeSimStatus(_Record):
    _fields_ = [("plugged", c_uint32), ("highSpeed", c_uint32), ("voltIndex", c_uint32 * 2),
                ("acCoupled", c_uint32 * 2), ("position", c_double * 2),
                ("triggerLevel", c_double), ("triggerSource", c_uint32),
                ("fallingSlope", c_uint32), ("channelInput", c_uint32), ("longRecord", c_uint32),
                ("timebase", c_uint32), ("sampleRate", c_double), ("triggerPosition", c_uint32),
                ("captureState", c_uint32), ("filterBits", c_uint32), ("logicData", c_uint32),
                ("linkMode", c_uint32), ("calTrigState", c_uint32)]


# ---------------------------------------------------------------- the export table

class Export(NamedTuple):
    library: str
    name: str
    result: object  # a ctypes type, None for void
    arguments: tuple


_u8, _u16, _u32, _u64, _i32, _int, _dbl, _ptr = (c_uint8, c_uint16, c_uint32, c_uint64, c_int32,
                                                 c_int, c_double, c_void_p)
_words = POINTER(c_uint16)
_bytes = POINTER(c_uint8)
_doubles = POINTER(c_double)
_setup = POINTER(CaptureSetup)
_trigger = POINTER(TriggerSettings)
_positions = POINTER(ChannelPositions)
_fft = POINTER(FftSetup)
_geometry = POINTER(PanelGeometry)
_color = POINTER(TraceColor)
_timing = POINTER(RollTiming)
_autoset = POINTER(AutosetSettings)
_signal = POINTER(ScopeSimSignal)
_status = POINTER(ScopeSimStatus)
_address = POINTER(c_uint32)


def _checked_integer(c_type, c_name):
    """c_type as an argument type that refuses an int outside its range (ctypes
    would take it modulo 2^bits), a bool and any non-integer."""
    bits = 8 * ctypes.sizeof(c_type)
    signed = c_type(-1).value == -1
    low, high = (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed else (0, (1 << bits) - 1)

    @classmethod
    def from_param(cls, value):
        return c_type(_checks.integer(c_name, value, low, high))

    return type(c_type.__name__, (c_type,), {"from_param": from_param})


# The integer argument types as the exports take them; results keep the
# plain types, so that calls give Python ints.
_CHECKED_ARGUMENTS = {c_type: _checked_integer(c_type, c_name) for c_type, c_name in (
    (c_uint8, "uint8_t"), (c_uint32, "uint32_t"), (c_int32, "int32_t"))}


def _table(library, *rows):
    return [Export(library, name, result,
                   tuple(_CHECKED_ARGUMENTS.get(argument, argument) for argument in arguments))
            for name, result, arguments in rows]


EXPORTS = tuple(
    _table("scopelink",
           ("dsoForceTrigger", _u32, [_u32]),
           ("dsoGetCaptureState", _u16, [_u32, _address]),
           ("dsoSetTriggerAndSampleRate", _u16, [_u32, _u32, _setup]),
           ("dsoSetVoltageAndCoupling", _u16, [_u32, _u32, _u32, _u32, _u32, _u32]),
           ("dsoSetOffset", _u8, [_u32, _positions, _u32, _u32, _u32, _words]),
           ("dsoCaptureStart", _u16, [_u32]),
           ("dsoTriggerEnabled", _u32, [_u32]),
           ("dsoSearchDevice", _u16, [_u32]),
           ("dsoGetChannelLevel", _u16, [_u32, _words, _u32]),
           ("dsoSetChannelLevel", _u16, [_u32, _words, _u32]),
           ("dsoSetVoltageAndCouplingFirst", _u16, [_u32, _u32, _u32, _u32, _u32]),
           ("dsoSetVoltageAndCouplingSecond", _u16, [_u32, _u32, _u32, _u32, _u32, _u32]),
           ("dsoSetFilt", _u16, [_u32, _u32, _u32, _u32]),
           ("dsoGetCalData", _u16, [_u32, _words, _words]),
           ("dsoSetCalData", _u16, [_u32, _u32, _u32]),
           ("dsoGetChannelData", _u16, [_u32, _words, _words, _setup, _positions, _u32, _u32, _u32]),
           ("dsoFFT", _u16, [_fft, _words, _u32, _doubles]),
           ("dsoFFTGetSamples", _u16, [_words, _u32, _words]),
           ("dsoFFTBuffer", _u16, [_setup, _u32, _words, _words]),
           ("dsoGetDeviceID", _u32, [_u32, _words]),
           ("dsoSetDeviceID", _u32, [_u32, _u32]),
           ("dsoSetTriggerAndSampleRateNew", _u16,
            [_u32, _u32, _setup, _u32, _u32, _u32, _u32, _u32]),
           ("InitLevelRange", _u32, [_u32]),
           ("dsoGetCalTrigState", _u32, [_u32]),
           ("dsoGetLogicData", _u16, [_u32]),
           ("dsoGetDeviceAddress", _u16, [_u32, _words]),
           ("dsoGetFPGAVersion", _u32, [_u32]),
           ("dsoReadFlash", _u32, [_u32, _bytes]),
           ("dsoSetChIn", _u16, [_u32, _u32]),
           ("dsoSetDeviceAddress", _u16, [_u32, _ptr]),
           ("dsoSetLogicData", _u16, [_u32, _u32]),
           ("dsoSetRamLength", _u16, [_u32, _u32]),
           ("dsoSetSampleRate", _u16, [_u32, _setup]),
           ("dsoSetTrigIn", _u16, [_u32, _u32, _u32, _u32, _u32, _u32, _u32, _u32]),
           ("dsoSetTriggerLength", _u16, [_u32, _u32, _u32, _u32]),
           ("dsoWriteFlash", _u32, [_u32, _bytes]),
           ("PageGDICalls", _ptr, [_ptr, _i32, _i32]),
           ("scopelinkSetDriver", None, [_ptr]),
           ("scopelinkSleep", None, [_u32])) +
    _table("scopekit",
           ("sdAutoset", _u16, [_u32, _setup, _autoset, _trigger, _positions, _words]),
           ("sdCaptureStart", _u16, [_u32]),
           ("sdChannelDataBuffer", _u16, [_setup, _u32, _words, _words]),
           ("sdChannelInGND", _u16, [_u32, _words]),
           ("sdDisplayData", _u16, [_ptr, _geometry, _u32, _words, _color]),
           ("sdDisplayDataXYMode", _u16, [_ptr, _geometry, _u32, _words, _words]),
           ("sdDisplaySampling", _dbl, [_u32, _u32, _u32, _u32, _u32, _doubles]),
           ("sdForceTrigger", _u32, [_u32]),
           ("sdGetChannelLevel", _u16, [_u32, _words, _u32]),
           ("sdGetData", _u16, [_u32, _u32, _u32, _words, _words, _setup, _trigger, _positions,
                                _words, _u32]),
           ("sdGetDataSleep", _u16, [_setup]),
           ("sdGetDisplayData", _u16, [_setup, _words, _words]),
           ("sdGetScrollData", _u16, [_u32, _setup, _positions, _timing, _u32, _u32, _words, _words,
                                      _words, _words, _u32, _u32, _u32]),
           ("sdInitLevelRange", _u32, [_u32]),
           ("sdMainPanelDrawGrid", _u16, [_ptr, _geometry]),
           ("sdSearchDevice", _u16, [_u32]),
           ("sdSetFilt", _u16, [_u32, _trigger]),
           ("sdSetOffset", _u16, [_u32, _positions, _u32, _u32, _u32, _words]),
           ("sdSetTriggerAndSampleRate", _u16, [_u32, _u32, _setup, _u32]),
           ("sdSetVoltageAndCoupling", _u16, [_u32, _u32, _u32, _u32, _u32, _u32]),
           ("sdSoftFindTriggerPoint", _u16, [_u32, _u32, _u32, _u32, _words]),
           ("sdSoftFindTriggerPointCopy", _u16, [_u32, _u32, _words]),
           ("sdTriggerEnabled", _u32, [_u32])) +
    _table("scopesim",
           ("scopesimCreate", _ptr, []),
           ("scopesimDestroy", None, [_ptr]),
           ("scopesimDriver", _ptr, [_ptr]),
           ("scopesimPlug", _int, [_ptr, _u32, _i32]),
           ("scopesimIsPlugged", _int, [_ptr, _u32]),
           ("scopesimSetHighSpeed", _int, [_ptr, _u32, _i32]),
           ("scopesimSetFpgaVersion", _int, [_ptr, _u32, _u8, _u8]),
           ("scopesimSetCalTrigState", _int, [_ptr, _u32, _u8]),
           ("scopesimSetDeviceAddress", _int, [_ptr, _u32, _u8]),
           ("scopesimGetDeviceAddress", _int, [_ptr, _u32, _bytes]),
           ("scopesimSetCalData", _int, [_ptr, _u32, _u8, _u8]),
           ("scopesimGetCalData", _int, [_ptr, _u32, _bytes, _bytes]),
           ("scopesimSetLevelTable", _int, [_ptr, _u32, _words]),
           ("scopesimGetLevelTable", _int, [_ptr, _u32, _words]),
           ("scopesimFactoryLevelTable", None, [_words]),
           ("scopesimSetFlash", _int, [_ptr, _u32, _bytes, _u32]),
           ("scopesimGetFlash", _int, [_ptr, _u32, _bytes, _u32]),
           ("scopesimSignalInit", _int, [_signal, _u32, _dbl, _dbl]),
           ("scopesimSetSignal", _int, [_ptr, _u32, _u32, _signal]),
           ("scopesimSetExternalSignal", _int, [_ptr, _u32, _signal]),
           ("scopesimNow", _u64, [_ptr]),
           ("scopesimFailControls", _int, [_ptr, _u32, _u32, _u32, _u32]),
           ("scopesimShortReads", _int, [_ptr, _u32, _u32, _u32, _u32]),
           ("scopesimClearFaults", None, [_ptr]),
           ("scopesimGetStatus", _int, [_ptr, _u32, _status]),
           ("scopesimOpenHandles", _u32, [_ptr]),
           ("scopesimLogSize", _u32, [_ptr]),
           ("scopesimLogLine", _u32, [_ptr, _u32, c_char_p, _u32]),
           ("scopesimLogClear", None, [_ptr]),
           ("scopesimLogSetCapacity", None, [_ptr, _u32])) +
    _table("scopeusb",
           ("scopeusbDriver", _ptr, [c_char_p, c_char_p, _u32]),
           ("scopeusbRelease", None, [_ptr]),
           ("scopeusbLoadSettings", _int, [c_char_p, _u32, c_char_p, _u32]),
           ("scopeusbStatus", _u32, [_ptr, c_char_p, _u32]))
)

EXPORTS_BY_NAME = {export.name: export for export in EXPORTS}


def bind(export):
    """The function of `export` from its library, with its prototype set."""
    function = _loader.function(export.library, export.name, export.arguments)
    function.restype = export.result
    function.argtypes = export.arguments
    return function


_bound = {}

# The plain C type behind each checked integer argument type.
_PLAIN_ARGUMENTS = {checked: plain for plain, checked in _CHECKED_ARGUMENTS.items()}


def _plain(argument):
    if isinstance(argument, type(_words)):
        return c_void_p
    return _PLAIN_ARGUMENTS.get(argument, argument)


def unchecked(name):
    """A function object of its own for the export `name`, for a hot path that
    checks its values once: integer arguments take ints without the range
    check, pointer arguments take addresses (ints) or byref() records. The
    module attribute of the same name keeps its checked prototype."""
    export = EXPORTS_BY_NAME[name]
    shared = _loader.function(export.library, export.name, export.arguments)
    function = type(shared)((shared.__name__, _loader.load(export.library)))
    function.restype = export.result
    function.argtypes = tuple(_plain(argument) for argument in export.arguments)
    return function


def __getattr__(name):
    export = EXPORTS_BY_NAME.get(name)
    if export is None:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    if name not in _bound:
        _bound[name] = bind(export)
    return _bound[name]


def __dir__():
    return sorted(set(globals()) | set(EXPORTS_BY_NAME))


def words(array):
    """A C-contiguous one-dimensional numpy uint16 array as the uint16_t *
    argument the exports take (any other array is refused, not reinterpreted)."""
    return _checks.array("words", array, np.uint16, contiguous=True).ctypes.data_as(_words)


def doubles(array):
    """A C-contiguous one-dimensional numpy float64 array as a double * argument."""
    return _checks.array("doubles", array, np.float64, contiguous=True).ctypes.data_as(_doubles)


def pointer(record):
    """A record passed by reference."""
    return ctypes.byref(record)
