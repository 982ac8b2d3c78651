"""The raw layer against the one export table, the headers and the libraries."""

import ctypes
import re

import numpy as np
import pytest

from scopekit import _instrument as instrument
from scopekit import _loader, raw
from scopekit.errors import LibraryNotFoundError

from conftest import CHECKOUT

RESULT_TYPES = {"void": None, "u8": ctypes.c_uint8, "u16": ctypes.c_uint16,
                "u32": ctypes.c_uint32, "u64": ctypes.c_uint64, "int": ctypes.c_int,
                "double": ctypes.c_double, "ptr": ctypes.c_void_p}
ARGUMENT_TYPES = {"u32": ctypes.c_uint32, "i32": ctypes.c_int32, "u8": ctypes.c_uint8,
                  "double": ctypes.c_double}


def table_rows():
    rows = []
    for line in (CHECKOUT / "cmake" / "exports.txt").read_text().splitlines():
        line = line.split("#", 1)[0].split()
        if line:
            library, _ordinal, name, _symbol, result, arguments, status = line[:7]
            rows.append((library, name, result,
                         [] if arguments == "-" else arguments.split(","), status))
    return rows


ROWS = table_rows()
# Built only where their platform library is (libscopeusb: libusb-1.0).
OPTIONAL_LIBRARIES = {"scopeusb"}


def loadable(library):
    try:
        _loader.load(library)
    except LibraryNotFoundError:
        return False
    return True


def is_pointer(argument_type):
    return argument_type in (ctypes.c_void_p, ctypes.c_char_p) or \
        issubclass(argument_type, ctypes._Pointer)


def test_the_binding_has_exactly_the_exports_of_the_table():
    assert [row[1] for row in ROWS] == [export.name for export in raw.EXPORTS]


@pytest.mark.parametrize("library, name, result, arguments, status", ROWS,
                         ids=[row[1] for row in ROWS])
def test_prototype_matches_the_table_and_the_library(library, name, result, arguments, status):
    export = raw.EXPORTS_BY_NAME[name]
    assert export.library == library
    assert export.result is RESULT_TYPES[result]
    assert len(export.arguments) == len(arguments)
    for position, (kind, declared) in enumerate(zip(arguments, export.arguments)):
        if kind == "ptr":
            assert is_pointer(declared), f"argument {position + 1} is a pointer"
        else:
            # Integer arguments are range-checking subclasses of their C type.
            assert issubclass(declared, ARGUMENT_TYPES[kind]), f"argument {position + 1} is {kind}"
    if status == "built":
        if library in OPTIONAL_LIBRARIES and not loadable(library):
            pytest.skip(f"lib{library} is not built here")
        assert hasattr(_loader.load(library), name), f"lib{library} does not export {name}"
        function = getattr(raw, name)
        assert function.argtypes == export.arguments and function.restype is export.result


def record_checks():
    header = (CHECKOUT / "include" / "scope" / "records.h").read_text()
    sizes = re.findall(r"SCOPE_CHECK_SIZE\((\w+), (\d+)\);", header)
    fields = re.findall(r"SCOPE_CHECK_FIELD\((\w+), (\w+), (\d+)\);", header)
    return sizes, fields


def test_records_are_laid_out_as_the_header_asserts():
    sizes, fields = record_checks()
    assert len(sizes) == 8 and len(fields) > 40
    for record, size in sizes:
        assert ctypes.sizeof(getattr(raw, record)) == int(size), record
    for record, field, offset in fields:
        assert getattr(getattr(raw, record), field).offset == int(offset), f"{record}.{field}"


def public_constant(text, name):
    match = re.search(rf"^#define {name}\s+(.+?)\s*$", text, re.MULTILINE)
    assert match, name
    return match.group(1)


def test_instrument_facts_match_the_public_header():
    # Macros continued over several lines read as one line.
    text = (CHECKOUT / "include" / "scope" / "records.h").read_text().replace("\\\n", " ")
    for name, value in (("SCOPE_UNIT_COUNT", instrument.UNIT_COUNT),
                        ("SCOPE_SHORT_RECORD_SAMPLES", instrument.SHORT_RECORD_SAMPLES),
                        ("SCOPE_LONG_RECORD_SAMPLES", instrument.LONG_RECORD_SAMPLES),
                        ("SCOPE_SLOW_READOUT_SAMPLES", instrument.SLOW_READOUT_SAMPLES),
                        ("SCOPE_ROLL_VALUES", instrument.ROLL_VALUES),
                        ("SCOPE_LEVEL_ENTRIES", instrument.LEVEL_ENTRIES),
                        ("SCOPE_SAMPLE_MAX", instrument.SAMPLE_MAX),
                        ("SCOPE_LAST_TRIGGER_POSITION", instrument.LAST_TRIGGER_POSITION)):
        assert int(public_constant(text, name)) == value, name
    assert int(public_constant(text, "SCOPE_TIMEBASE_COUNT")) == instrument.LAST_TIMEBASE + 1
    assert (int(public_constant(text, "SCOPE_FIRST_SLOW_TIMEBASE"))
            == instrument.LAST_FULL_RECORD_TIMEBASE + 1)
    assert float(public_constant(text, "SCOPE_COUNTS_PER_DIVISION")) == instrument.COUNTS_PER_DIVISION
    volts = public_constant(text, "SCOPE_VOLTS_PER_DIVISION").strip("{}")
    assert tuple(float(v) for v in volts.split(",")) == instrument.VOLTS_PER_DIVISION
    table = public_constant(text, "SCOPE_SAMPLE_RATES")
    rates = [(float(a), float(b)) for a, b in re.findall(r"\{([\d.e]+), ([\d.e]+)\}", table)]
    assert tuple(rates) == instrument.SAMPLE_RATES


def test_raw_calls_reach_the_simulator():
    handle = raw.scopesimCreate()
    try:
        raw.scopelinkSetDriver(raw.scopesimDriver(handle))
        assert [raw.dsoSearchDevice(unit) for unit in range(4)] == [1, 0, 0, 0]
        address = ctypes.c_uint32()
        raw.dsoGetCaptureState(0, ctypes.byref(address))
        # One capture-state request moves the simulated clock on by 20 s: the
        # u64 result must carry all of its 2e10 nanoseconds.
        assert raw.scopesimNow(handle) == raw.SCOPESIM_POLL_STEP_MS * 1_000_000
    finally:
        raw.scopelinkSetDriver(None)
        raw.scopesimDestroy(handle)


def test_double_result_and_double_argument():
    seconds = ctypes.c_double(-1.0)
    assert raw.sdDisplaySampling(1, 1, 0, 12, 0, ctypes.byref(seconds)) == 25.0
    assert seconds.value == 4e-5
    signal = raw.ScopeSimSignal()
    assert raw.scopesimSignalInit(ctypes.byref(signal), raw.SCOPESIM_SQUARE, 1234.5, -0.75) == 1
    assert (signal.waveform, signal.frequency, signal.amplitude) == (1, 1234.5, -0.75)


@pytest.mark.parametrize("call, message", [
    (lambda: raw.dsoSearchDevice(2 ** 32), "uint32_t 4294967296 is not an integer from 0 to "
                                           "4294967295"),
    (lambda: raw.dsoSearchDevice(-1), "uint32_t -1 is not an integer from 0 to 4294967295"),
    (lambda: raw.dsoSearchDevice(True), "uint32_t True is not an integer"),
    (lambda: raw.scopesimPlug(None, 0, 2 ** 31), "int32_t 2147483648 is not an integer from "
                                                 "-2147483648 to 2147483647"),
    (lambda: raw.scopesimSetCalTrigState(None, 0, 256), "uint8_t 256 is not an integer from 0 "
                                                        "to 255"),
])
def test_integer_arguments_are_not_wrapped(call, message):
    with pytest.raises(ctypes.ArgumentError, match=re.escape(message)):
        call()


@pytest.mark.parametrize("convert, array, message", [
    (raw.words, np.zeros(4), "words is a float64 array of 4 values, not a one-dimensional "
                             "C-contiguous uint16 array"),
    (raw.words, np.zeros(8, dtype=np.uint16)[::2], "words is a strided uint16 array of 4 values"),
    (raw.words, np.zeros((2, 2), dtype=np.uint16), "words is a uint16 array of shape (2, 2)"),
    (raw.doubles, np.zeros(4, dtype=np.uint16), "doubles is a uint16 array of 4 values, not a "
                                                "one-dimensional C-contiguous float64 array"),
    (raw.doubles, [0.0, 1.0], "doubles is a list, not"),
])
def test_buffers_are_refused_rather_than_reinterpreted(convert, array, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        convert(array)
