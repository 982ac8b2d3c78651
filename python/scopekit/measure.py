"""The measurement set of a channel, the same as the C++ screen library's.

Every figure is a number or None; `notes` tells why each None is missing.
The cases both implementations must meet are in
tests/fixtures/measurement_cases.json.
"""

import math
from dataclasses import dataclass, field
from typing import Dict, Optional

import numpy as np

SAMPLE_MIN, SAMPLE_MAX = 0, 255
COUNTS_PER_DIVISION = 32

CLIPPED = "clipped"
NO_STABLE_PERIOD = "no stable period"
TOO_FEW_SAMPLES = "too few samples"
NO_RATE = "sample rate not known"
FLAT = "flat signal"
NO_EDGE = "no edge"
EDGE_TOO_FAST = "edge within one sample"
ONE_CHANNEL = "needs both channels"

MIN_SAMPLES = 8
MAX_PERIOD_SAMPLES = 16384
MIN_SWING_COUNTS = 4
MODE_HALF_WIDTH = 2
MODE_SHARE = 0.3
LOW_LEVEL, MID_LEVEL, HIGH_LEVEL = 0.1, 0.5, 0.9

FIELDS = ("vmax", "vmin", "vpp", "mean", "rms", "cycle_mean", "cycle_rms", "amplitude", "top",
          "base", "frequency", "period", "rise_time", "fall_time", "pos_width", "neg_width",
          "duty", "overshoot", "preshoot", "delay")
PERIODIC = ("frequency", "period", "cycle_mean", "cycle_rms", "rise_time", "fall_time",
            "pos_width", "neg_width", "duty", "delay")
TIMED = ("frequency", "period", "rise_time", "fall_time", "pos_width", "neg_width")


@dataclass
class Measurements:
    """Volts, seconds, hertz and percent; None where not valid (see notes)."""
    vmax: Optional[float] = None
    vmin: Optional[float] = None
    vpp: Optional[float] = None
    mean: Optional[float] = None
    rms: Optional[float] = None
    cycle_mean: Optional[float] = None
    cycle_rms: Optional[float] = None
    amplitude: Optional[float] = None
    top: Optional[float] = None
    base: Optional[float] = None
    frequency: Optional[float] = None
    period: Optional[float] = None
    rise_time: Optional[float] = None
    fall_time: Optional[float] = None
    pos_width: Optional[float] = None
    neg_width: Optional[float] = None
    duty: Optional[float] = None
    overshoot: Optional[float] = None
    preshoot: Optional[float] = None
    delay: Optional[float] = None
    notes: Dict[str, str] = field(default_factory=dict)


# ------------------------------------------------------------ period search
# The period of a repeating record in samples, robust to noise: rising
# crossings of its middle with a hysteresis from its own swing, after as much
# smoothing as the noise needs; None when there is no stable one.

_LOW_Q, _HIGH_Q = 0.05, 0.95
_HYSTERESIS = 0.2
_NOISE_TO_HYSTERESIS = 0.2
_MIN_SWING = 4.0
_MIN_CROSSINGS = 3
_QUANTISATION_NOISE = 0.2887
_PERIOD_SPREAD = 0.25
_MAX_RELATIVE_ERROR = 0.002
_STUDENT_T95 = (12.71, 4.30, 3.18, 2.78, 2.57, 2.45, 2.36, 2.31, 2.26, 2.23)
_STUDENT_T95_BEYOND = 2.1
_MAX_WINDOW_PER_PERIOD = 0.25
_PRECISE_WINDOW_PER_PERIOD = 0.125
_MAX_SMOOTHING_PASSES = 8
_SLOPE_SPAN_PER_PERIOD = 0.125
_SHARP_EDGE_SAMPLES = 1.5
_QUANTILE_SAMPLES = 4096


def _quantile(values, q):
    stride = -(-len(values) // _QUANTILE_SAMPLES)
    picked = np.asarray(values[::max(stride, 1)], dtype=np.float64)
    at = int(q * (len(picked) - 1))
    return float(np.partition(picked, at)[at])


def _thresholds(values):
    bottom, top = _quantile(values, _LOW_Q), _quantile(values, _HIGH_Q)
    swing, middle = top - bottom, (top + bottom) / 2
    return swing, middle, middle - _HYSTERESIS * swing, middle + _HYSTERESIS * swing


def _noise_level(values):
    if len(values) == 0:
        return 0.0
    low, high = values.min(), values.max()
    inside = (values > low) & (values < high)
    keep = inside[2:] & inside[1:-1] & inside[:-2]
    bends = np.abs(values[2:] - 2 * values[1:-1] + values[:-2])[keep]
    if len(bends) == 0:
        return 0.0
    return 1.4826 * _quantile(bends, 0.5) / math.sqrt(6.0)


def _moving_average(values, window):
    if window == 0 or len(values) < window:
        return np.empty(0)
    sums = np.cumsum(np.concatenate(([0.0], values)))
    return (sums[window:] - sums[:-window]) / window


def _rising_crossings(values, low, middle, high):
    crossings, armed, last_below = [], False, 0
    for i, v in enumerate(values.tolist()):
        if v < low:
            armed = True
        if not armed:
            continue
        if v < middle:
            last_below = i
        elif v > high:
            a, b = values[last_below], values[last_below + 1]
            crossings.append(last_below + (middle - a) / (b - a))
            armed = False
    return crossings


def _slope_at_crossings(values, crossings, half_span):
    total = 0.0
    for at in crossings:
        centre = int(at)
        first = centre - half_span if centre > half_span else 0
        last = min(centre + half_span, len(values) - 1)
        part = values[first:last + 1]
        di = np.arange(first, last + 1) - (first + last) / 2
        sxx = float(np.dot(di, di))
        total += float(np.dot(di, part - part.mean())) / sxx if sxx > 0 else 0.0
    return total / len(crossings)


def _periods_agree(crossings):
    periods = np.diff(crossings)
    median = _quantile(periods, 0.5)
    return bool(np.all(np.abs(periods - median) <= _PERIOD_SPREAD * median))


def _fitted_period(groups, sharp):
    """One period fitted to groups of crossings (rising, falling), each with
    its own start and weighted by its jitter: [(crossings, jitter)]."""
    wsxx = wsxy = 0.0
    fits = []
    for crossings, jitter in groups:
        t = np.asarray(crossings)
        k = np.arange(len(t)) - (len(t) - 1) / 2
        weight = 1 / (jitter * jitter)
        fits.append((t, k, weight))
        wsxx += weight * float(np.dot(k, k))
        wsxy += weight * float(np.dot(k, t - t.mean()))
    period = wsxy / wsxx
    residuals = sum(w * float(np.sum((t - (t.mean() + period * k)) ** 2)) for t, k, w in fits)
    freedom = sum(len(t) for t, _, _ in fits) - 1 - len(fits)
    longest = max(len(t) for t, _, _ in fits)
    student = _STUDENT_T95[freedom - 1] if freedom <= len(_STUDENT_T95) else _STUDENT_T95_BEYOND
    scatter = student * math.sqrt(residuals / freedom / wsxx)
    noise = _STUDENT_T95_BEYOND / math.sqrt(wsxx)
    edge = 1 / (longest - 1) if sharp else 0.0
    if not period > 0 or max(scatter, noise, edge) > _MAX_RELATIVE_ERROR * period:
        return None
    return period


def _periods_near(crossings, rough):
    return bool(np.all(np.abs(np.diff(crossings) - rough) <= _PERIOD_SPREAD * rough))


def _attempt(values, window, noise, between):
    """(swing, period or None, rough period or None) of one smoothing pass."""
    swing, middle, low, high = _thresholds(values)
    if swing < _MIN_SWING:
        return swing, None, None
    at = _rising_crossings(values, low, middle, high)
    if len(at) < _MIN_CROSSINGS or not _periods_agree(at):
        return swing, None, None
    rough = (at[-1] - at[0]) / (len(at) - 1)
    if window > _MAX_WINDOW_PER_PERIOD * rough:
        return swing, None, None
    half_span = int(_SLOPE_SPAN_PER_PERIOD / 2 * rough) + 1
    slope = _slope_at_crossings(values, at, half_span)
    if not slope > 0:
        return swing, None, rough
    sharp = between < _SHARP_EDGE_SAMPLES * 2 * len(at)
    smoothed_noise = noise / math.sqrt(window)
    groups = [(at, smoothed_noise / slope)]
    falling = _rising_crossings(-values, -high, -middle, -low)
    if len(falling) >= 2 and _periods_near(falling, rough):
        falling_slope = _slope_at_crossings(-values, falling, half_span)
        if falling_slope > 0:
            groups.append((falling, smoothed_noise / falling_slope))
    return swing, _fitted_period(groups, sharp), rough


def stable_period(values):
    """The period of `values` (sample counts) in samples, or None: from the
    rising and falling crossings together, led by the rising ones, else by
    the falling ones (a sawtooth's steep edge)."""
    values = np.asarray(values, dtype=np.float64)
    if len(values) == 0:
        return None
    noise = max(_noise_level(values), _QUANTISATION_NOISE)  # the same either way up
    period = _rising_period(values, noise)
    return period if period is not None else _rising_period(-values, noise)


def _rising_period(values, noise):
    _, _, low, high = _thresholds(values)
    between = int(np.count_nonzero((values > low) & (values < high)))
    max_window = int(len(values) * _MAX_WINDOW_PER_PERIOD / (_MIN_CROSSINGS - 1))
    window, smoothed = 1, values
    for _ in range(_MAX_SMOOTHING_PASSES):
        if len(smoothed) == 0:
            break
        swing, period, rough = _attempt(smoothed, window, noise, between)
        if period is not None:
            return period
        target = _NOISE_TO_HYSTERESIS * _HYSTERESIS * swing
        wanted = math.ceil((noise / target) ** 2) if target > 0 else math.inf
        following = int(wanted) if wanted < max_window + 1 else max_window + 1
        if rough is not None:
            following = max(following, int(_PRECISE_WINDOW_PER_PERIOD * rough))
        if following <= window or following > max_window:
            return None
        window = following
        smoothed = _moving_average(values, window)
    return None


# ------------------------------------------------------------------ levels

def _histogram_mode(histogram, first, last, from_top):
    """The mean count of the densest few counts in [first, last] (histogram
    indices), when they hold enough of that range's samples."""
    part = histogram[first:last + 1]
    total = int(part.sum())
    if total == 0:
        return None
    best, best_centre = 0, first
    centres = range(last, first - 1, -1) if from_top else range(first, last + 1)
    for centre in centres:
        lo, hi = max(first, centre - MODE_HALF_WIDTH), min(last, centre + MODE_HALF_WIDTH)
        held = int(histogram[lo:hi + 1].sum())
        if held > best:
            best, best_centre = held, centre
    if best < MODE_SHARE * total:
        return None
    lo, hi = max(first, best_centre - MODE_HALF_WIDTH), min(last, best_centre + MODE_HALF_WIDTH)
    return float(np.dot(np.arange(lo, hi + 1), histogram[lo:hi + 1])) / best


_HISTOGRAM_MIN, _HISTOGRAM_MAX = -32, 287


def _levels(counts):
    clamped = np.clip(counts, _HISTOGRAM_MIN, _HISTOGRAM_MAX).astype(np.int64)
    low, high = int(clamped.min()), int(clamped.max())
    top, base = float(high), float(low)
    if high - low < MIN_SWING_COUNTS:
        return top, base
    histogram = np.bincount(clamped - _HISTOGRAM_MIN,
                            minlength=_HISTOGRAM_MAX - _HISTOGRAM_MIN + 1)
    k = _HISTOGRAM_MIN
    lower_end, upper_start = (low + high - 1) // 2, (low + high) // 2 + 1
    mode = _histogram_mode(histogram, upper_start - k, high - k, True)
    if mode is not None:
        top = mode + k
    mode = _histogram_mode(histogram, low - k, lower_end - k, False)
    if mode is not None:
        base = mode + k
    return top, base


# ------------------------------------------------------------------- edges

def _crossing(x, i, level):
    a, b = x[i], x[i + 1]
    return i + (0.0 if b == a else (level - a) / (b - a))


def _last_crossing(x, first, last, level, rising):
    for i in range(last - 1, first - 1, -1):
        if (x[i] < level <= x[i + 1]) if rising else (x[i] > level >= x[i + 1]):
            return _crossing(x, i, level)
    return _crossing(x, first, level)


def _edges(x, low, middle, high):
    """Rising and falling edges, (10 %, 50 %, 90 % crossing, sharp) each."""
    rising, falling = [], []
    last_low = last_high = None
    values = x.tolist()
    for i, v in enumerate(values):
        if v <= low:
            if last_high is not None and i > last_high:
                falling.append((_crossing(values, i - 1, low),
                                _last_crossing(values, last_high, i, middle, False),
                                _crossing(values, last_high, high), i - last_high <= 1))
                last_high = None
            last_low = i
        if v >= high:
            if last_low is not None and i > last_low:
                rising.append((_crossing(values, last_low, low),
                               _last_crossing(values, last_low, i, middle, True),
                               _crossing(values, i - 1, high), i - last_low <= 1))
                last_low = None
            last_high = i
    return rising, falling


def _transition(edges, dt):
    if not edges:
        return None, NO_EDGE
    if any(e[3] for e in edges):
        return None, EDGE_TOO_FAST
    return sum(abs(e[2] - e[0]) for e in edges) / len(edges) * dt, None


def _mean_gap(first, then):
    total, gaps, j = 0.0, 0, 0
    for e in first:
        while j < len(then) and not then[j][1] > e[1]:
            j += 1
        if j == len(then):
            break
        total += then[j][1] - e[1]
        gaps += 1
    return total / gaps if gaps else None


# ------------------------------------------------------------- measurement

def _set(m, name, value, why=None):
    setattr(m, name, None if value is None else float(value))
    if value is None:
        m.notes[name] = why
    else:
        m.notes.pop(name, None)


class _Analysis:
    def __init__(self, measurements, rising, clipped):
        self.m, self.rising, self.clipped = measurements, rising, clipped


def _analyse(samples, position, volts_per_division, sample_rate, probe):
    m = Measurements()
    words = np.asarray(samples).astype(np.int16).astype(np.int64)
    if len(words) < MIN_SAMPLES:
        for name in FIELDS:
            _set(m, name, None, TOO_FEW_SAMPLES)
        return _Analysis(m, [], False)
    clipped = bool(np.any((words <= SAMPLE_MIN) | (words >= SAMPLE_MAX)))
    per_count = volts_per_division * probe / COUNTS_PER_DIVISION
    zero = SAMPLE_MAX - position
    counts = words.astype(np.float64)
    volts = (counts - zero) * per_count
    top_c, base_c = _levels(words)
    top, base = (top_c - zero) * per_count, (base_c - zero) * per_count
    high, low = float(volts.max()), float(volts.min())
    for name, value in (("vmax", high), ("vmin", low), ("vpp", high - low),
                        ("mean", volts.mean()), ("rms", math.sqrt(np.dot(volts, volts) / len(volts))),
                        ("top", top), ("base", base), ("amplitude", top - base)):
        _set(m, name, value)
    if top_c - base_c < MIN_SWING_COUNTS:
        _set(m, "overshoot", None, FLAT)
        _set(m, "preshoot", None, FLAT)
    else:
        _set(m, "overshoot", (high - top) / (top - base) * 100)
        _set(m, "preshoot", (base - low) / (top - base) * 100)
    rising = _timing(m, volts, counts, top_c, base_c, sample_rate)
    if clipped:
        for name in FIELDS:
            if name in ("frequency", "period"):
                continue
            if getattr(m, name) is not None or (name == "delay" and m.notes.get(name) == ONE_CHANNEL):
                _set(m, name, None, CLIPPED)
    return _Analysis(m, rising, clipped)


def _timing(m, volts, counts, top_c, base_c, sample_rate):
    period = stable_period(counts[:MAX_PERIOD_SAMPLES])
    if period is None:
        for name in PERIODIC:
            _set(m, name, None, NO_STABLE_PERIOD)
        return []
    amplitude = top_c - base_c
    rising, falling = _edges(counts, base_c + LOW_LEVEL * amplitude,
                             base_c + MID_LEVEL * amplitude, base_c + HIGH_LEVEL * amplitude)
    if not rising:
        for name in PERIODIC:
            _set(m, name, None, NO_EDGE)
        return []
    first = rising[0][1]
    whole = math.floor((len(volts) - 1 - first) / period)
    if whole < 1:
        _set(m, "cycle_mean", None, TOO_FEW_SAMPLES)
        _set(m, "cycle_rms", None, TOO_FEW_SAMPLES)
    else:
        part = volts[_round(first):_round(first + whole * period)]
        _set(m, "cycle_mean", part.mean())
        _set(m, "cycle_rms", math.sqrt(np.dot(part, part) / len(part)))
    high, low = _mean_gap(rising, falling), _mean_gap(falling, rising)
    _set(m, "duty", None if high is None else high / period * 100, NO_EDGE)
    _set(m, "delay", None, ONE_CHANNEL)
    if sample_rate is None:
        for name in TIMED:
            _set(m, name, None, NO_RATE)
        return rising
    dt = 1 / sample_rate
    _set(m, "period", period * dt)
    _set(m, "frequency", sample_rate / period)
    for name, edges in (("rise_time", rising), ("fall_time", falling)):
        _set(m, name, *_transition(edges, dt))
    _set(m, "pos_width", None if high is None else high * dt, NO_EDGE)
    _set(m, "neg_width", None if low is None else low * dt, NO_EDGE)
    return rising


def _round(x):
    """Half away from zero, as C++'s lround."""
    return int(math.floor(x + 0.5)) if x >= 0 else -int(math.floor(-x + 0.5))


def _delay(first, second, sample_rate):
    for a in (first, second):
        if a.m.notes.get("delay") != ONE_CHANNEL:
            return None, a.m.notes.get("delay")
    if not first.rising or not second.rising:
        return None, NO_EDGE
    if sample_rate is None:
        return None, NO_RATE
    start = first.rising[0][1]
    nearest = min(second.rising, key=lambda e: abs(e[1] - start))
    return (nearest[1] - start) / sample_rate, None


def measure_samples(samples, position, volts_per_division, sample_rate, probe=1.0):
    """One channel's samples (0 V at 255 - position, 32 counts a division)."""
    return _analyse(samples, position, volts_per_division, sample_rate, probe).m


def measure_pair(first, second, sample_rate):
    """Both channels, each (samples, position, volts_per_division, probe) or
    None, sampled at the same instants; the delay from CH1's rising mid-level
    crossing to CH2's nearest one goes into both."""
    analyses = [None if c is None else _analyse(c[0], c[1], c[2], sample_rate, c[3])
                for c in (first, second)]
    if analyses[0] is not None and analyses[1] is not None:
        value, why = _delay(analyses[0], analyses[1], sample_rate)
        for a in analyses:
            _set(a.m, "delay", value, why)
    return [None if a is None else a.m for a in analyses]


def clipped(samples):
    """Whether samples touch 0 or 255: the signal leaves the screen."""
    words = np.asarray(samples).astype(np.int16)
    return bool(np.any((words <= SAMPLE_MIN) | (words >= SAMPLE_MAX)))


# ------------------------------------------------------------------ window

_SHORT_WINDOW, _WINDOW_PER_PERCENT = 10000, 100
_SHORT_RECORD, _LONG_RECORD, _SLOW_READOUT = 10240, 32768, 256
_FIRST_SLOW_TIMEBASE, _LAST_ZOOM_TIMEBASE = 25, 9
_ZOOM_FACTORS = ((2500, 1250), (1000, 500), (500, 250), (250, 125), (100, 50), (50, 25),
                 (25, 12.5), (10, 5), (5, 2.5), (2.5, 1.25))
_UNRELIABLE_LEADING = 2


def screen_window(timebase, trigger_position, record_length, both_channels, trigger_source):
    """(start, length) of the record samples the screen shows."""
    if timebase >= _FIRST_SLOW_TIMEBASE:
        start, length = 0, _SLOW_READOUT
    elif timebase <= _LAST_ZOOM_TIMEBASE:
        trigger = int(trigger_position * (_SHORT_RECORD / 100))
        shown = trigger - _WINDOW_PER_PERCENT * trigger_position
        factor = _ZOOM_FACTORS[timebase][0 if both_channels and trigger_source != 2 else 1]
        centre = _SHORT_RECORD - 1 if trigger_position >= 100 else int(trigger_position * 102.4)
        centre += {5: 6, 6: 6, 7: 6, 8: 12}.get(timebase, 0)
        centre = max(centre, 40)
        first = math.ceil(centre + (shown - centre) / factor)
        last = math.floor(centre + (shown + _SHORT_WINDOW - centre) / factor)
        start, length = max(first, 0), max(last - max(first, 0) + 1, 0)
    elif record_length == _LONG_RECORD:
        start, length = 0, _LONG_RECORD
    else:
        trigger = int(trigger_position * (_SHORT_RECORD / 100))
        start, length = trigger - _WINDOW_PER_PERCENT * trigger_position, _SHORT_WINDOW
    begin = max(start, _UNRELIABLE_LEADING)
    end = min(start + length, record_length)
    return min(begin, end), max(end - begin, 0)


def record_window(record_length):
    """(start, length) of the whole record, its extrapolated first samples left out."""
    start = min(_UNRELIABLE_LEADING, record_length)
    return start, record_length - start
