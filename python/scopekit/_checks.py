"""The argument checks of the package: every value is checked here against its
exact type and range before it reaches a library call.

Each check gives the value in the form the caller passes on (an int, a float,
a bool, a table's code) or raises ValueError naming the value and what is
allowed. Integers are never wrapped, bools are refused where a number is
meant, NaN where a number must be finite.
"""

import math
import numbers

import numpy as np

CHANNELS = {"ch1": 0, "ch2": 1}
# Channels are numbered 1 and 2 as on the front panel; "ch1"/"ch2" work too.
_CHANNEL_NUMBERS = {1: 0, 2: 1}
_CHANNEL_ALLOWED = "1, 2, 'ch1', 'ch2'"


def _is_bool(value):
    return isinstance(value, (bool, np.bool_))


def _is_integer(value):
    return isinstance(value, numbers.Integral) and not _is_bool(value)


def _is_number(value):
    return isinstance(value, numbers.Real) and not _is_bool(value)


def integer(name, value, low, high=None):
    """`value` as an int within low to high (no upper bound when high is None)."""
    if _is_integer(value) and low <= value and (high is None or value <= high):
        return int(value)
    allowed = f"from {low} to {high}" if high is not None else f"of {low} or more"
    raise ValueError(f"{name} {value!r} is not an integer {allowed}")


def _number_span(low, high, above, unit):
    start = f"above {low:g}" if above else f"from {low:g}"
    if math.isinf(low) and math.isinf(high):
        return "a finite number" + (f" of{unit}" if unit else "")
    if math.isinf(high):
        return f"a number {start}{unit}" if above else f"a number of {low:g}{unit} or more"
    if above:
        return f"a number {start} and up to {high:g}{unit}"
    return f"a number {start} to {high:g}{unit}"


def number(name, value, low=-math.inf, high=math.inf, above=False, unit=""):
    """`value` as a finite float within low to high (above low when `above`);
    `unit` follows the range in the message ("Hz", "V", ...)."""
    unit = f" {unit}" if unit else ""
    if _is_number(value):
        result = float(value)
        if math.isfinite(result) and (result > low if above else result >= low) and \
                result <= high:
            return result
    raise ValueError(f"{name} {value!r} is not {_number_span(low, high, above, unit)}")


def flag(name, value):
    """`value` as a bool; only True and False (numpy's included) are flags."""
    if _is_bool(value):
        return bool(value)
    raise ValueError(f"{name} {value!r} is not True or False")


def choose(kind, value, table):
    """table[value] for a string key (in any case) or an integer key, or a
    ValueError naming the allowed values."""
    key = value.lower() if isinstance(value, str) else value
    if (isinstance(key, str) or _is_integer(key)) and key in table:
        return table[key]
    allowed = ", ".join(repr(k) for k in table)
    raise ValueError(f"{kind} {value!r} is not one of {allowed}")


def matching(kind, value, table, unit):
    """The key of `table` whose value equals the number `value` (to a part in 1e9)."""
    if _is_number(value):
        for key, candidate in table.items():
            if math.isclose(candidate, float(value), rel_tol=1e-9):
                return key
    allowed = ", ".join(f"{v:g}" for v in sorted(set(table.values())))
    raise ValueError(f"{kind} {value!r} is not one of {allowed} {unit}")


def channel_index(channel):
    """0 for channel 1 or "ch1", 1 for channel 2 or "ch2"."""
    if isinstance(channel, str):
        return choose("channel", channel, CHANNELS)
    if _is_integer(channel) and channel in _CHANNEL_NUMBERS:
        return _CHANNEL_NUMBERS[int(channel)]
    raise ValueError(f"channel {channel!r} is not one of {_CHANNEL_ALLOWED}")


def unit_index(value, count):
    """A unit index 0 to count - 1."""
    if _is_integer(value) and 0 <= value < count:
        return int(value)
    raise ValueError(f"unit {value!r} is not one of {', '.join(map(str, range(count)))}")


def _describe_array(value):
    if not isinstance(value, np.ndarray):
        return f"a {type(value).__name__}"
    layout = "" if value.flags.c_contiguous else "strided "
    if value.ndim != 1:
        return f"a {layout}{value.dtype} array of shape {value.shape}"
    return f"a {layout}{value.dtype} array of {len(value)} values"


def array(name, value, dtype, lengths=None, maximum=None, contiguous=False):
    """`value`, checked to be a one-dimensional numpy array of `dtype` with one
    of `lengths` entries (any when None), none above `maximum`, and laid out
    C-contiguous when `contiguous` (a buffer a library call writes into)."""
    dtype = np.dtype(dtype)
    sizes = "" if lengths is None else " of " + " or ".join(map(str, lengths)) + " values"
    limit = "" if maximum is None else f" from 0 to {maximum}"
    layout = "C-contiguous " if contiguous else ""
    wanted = f"a one-dimensional {layout}{dtype} array{sizes}{limit}"
    if isinstance(value, np.ndarray) and value.dtype == dtype and value.ndim == 1 and \
            (value.flags.c_contiguous or not contiguous):
        if lengths is None or len(value) in lengths:
            if maximum is None or len(value) == 0 or value.max() <= maximum:
                return value
            raise ValueError(f"{name} holds {value.max()}, above {maximum}: it must be {wanted}")
    raise ValueError(f"{name} is {_describe_array(value)}, not {wanted}")
