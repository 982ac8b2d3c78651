"""Setups: the whole setup of a Scope as the small JSON document the C++
demo and viewer read and write (docs/using.md describes it).

Reading is all or nothing: a document with anything wrong in it raises
SetupError naming the key, the value and what is allowed, and the Scope stays
as it was. Keys left out keep their values. The parts a Scope does not use
itself (probes, interpolation, averaging, persistence, math, references) are
kept as read and written back, so a setup passes through Python unchanged.
"""

import copy
import json
import os
import numbers

from . import _instrument as instrument

VERSION = 1

_COUPLINGS = ("dc", "ac")
_RECORDS = {"short": instrument.SHORT_RECORD_SAMPLES, "long": instrument.LONG_RECORD_SAMPLES}
_INTERPOLATIONS = ("step", "linear", "sinc")
_WINDOWS = ("rectangular", "hann", "hamming", "blackman", "triangular", "flattop")
_SOURCES = ("ch1", "ch2", "ext")
_CHANNELS = ("ch1", "ch2")
_SLOPES = ("rising", "falling")
_SWEEPS = ("auto", "normal", "single")
_PERSISTENCE_MODES = ("off", "infinite", "decay")
_MATH_OPERATIONS = ("off", "add", "sub", "mul")
_PROBES = (1, 10, 100)

_TOP_KEYS = ("version", "channels", "timebase", "record", "interpolation", "fft_window",
             "trigger", "average", "persistence", "math", "references")
_CHANNEL_KEYS = ("on", "volts_per_div", "coupling", "position", "probe")
_TRIGGER_KEYS = ("source", "slope", "level", "position", "sweep")
_PERSISTENCE_KEYS = ("mode", "frames")
_MATH_KEYS = ("operation", "per_div", "offset")
_REFERENCE_KEYS = ("channel", "volts_per_div", "position", "timebase", "values")

_MOST_AVERAGED = 256
_DECAY_FRAMES = (2, 1000)
_MATH_SCALES = (1e-4, 1e6)
_LARGEST_MATH_OFFSET = 1e7
_REFERENCE_SCALES = (0.01, 500)
_TRACE_VALUES = 500
_LONGEST_SHOWN_VALUE = 40

# What a Scope keeps for the setup without using it, as a document has it.
_KEPT_DEFAULTS = {
    "probes": [1, 1],
    "interpolation": "sinc",
    "fft_window": "hann",
    "average": 1,
    "persistence": {"mode": "off", "frames": 8},
    "math": {"operation": "off", "per_div": 1.0, "offset": 0.0},
    "references": [None, None],
}


class SetupError(ValueError):
    """A setup document or file that cannot be read; the message names the
    key, the value and what is allowed."""


def kept_defaults():
    return copy.deepcopy(_KEPT_DEFAULTS)


# ---------------------------------------------------------------- reading


def _shown(value):
    text = json.dumps(value, separators=(",", ":"), ensure_ascii=False)
    if len(text) > _LONGEST_SHOWN_VALUE:
        text = text[:_LONGEST_SHOWN_VALUE - 3] + "..."
    return text


def _refuse(key, value, allowed):
    raise SetupError(f"{key}: {_shown(value)} is not {allowed}")


def _is_whole(value):
    return isinstance(value, numbers.Integral) and not isinstance(value, bool)


def _is_number(value):
    return isinstance(value, numbers.Real) and not isinstance(value, bool)


def _whole(key, value, low, high):
    if not _is_whole(value) or not low <= value <= high:
        _refuse(key, value, f"a whole number from {low} to {high}")
    return int(value)


def _real(key, value, low, high):
    if not _is_number(value) or not low <= value <= high:
        _refuse(key, value, f"a number from {low:g} to {high:g}")
    return float(value)


def _boolean(key, value):
    if not isinstance(value, bool):
        _refuse(key, value, "true or false")
    return value


def _word(key, value, words):
    if not isinstance(value, str) or value not in words:
        _refuse(key, value, "one of " + ", ".join(words))
    return value


def _one_of(key, value, numbers_allowed):
    for wanted in numbers_allowed:
        if _is_number(value) and abs(value - wanted) <= wanted * 1e-6:
            return wanted
    _refuse(key, value, "one of " + ", ".join(f"{n:g}" for n in numbers_allowed))


def _object(path, value, keys):
    if not isinstance(value, dict):
        _refuse(path, value, "an object")
    for key in value:
        if key not in keys:
            name = f"{path}.{key}" if path else key
            raise SetupError(f"{name}: unknown key (allowed: {', '.join(keys)})")
    return value


def _version(document):
    if "version" not in document:
        raise SetupError(f'version: missing; a setup of this program has "version": {VERSION}')
    version = document["version"]
    if not _is_whole(version):
        _refuse("version", version, "a whole number")
    if version > VERSION:
        raise SetupError(f"version: {_shown(version)} is newer than this program reads "
                         f"({VERSION})")
    _whole("version", version, 1, VERSION)


def _read_channel(value, index, into):
    path = f"channels[{index}]"
    c = _object(path, value, _CHANNEL_KEYS)
    out = {}
    if "on" in c:
        out["on"] = _boolean(f"{path}.on", c["on"])
    if "volts_per_div" in c:
        out["volts_per_div"] = _one_of(f"{path}.volts_per_div", c["volts_per_div"],
                                       instrument.VOLTS_PER_DIVISION)
    if "coupling" in c:
        out["coupling"] = _word(f"{path}.coupling", c["coupling"], _COUPLINGS)
    if "position" in c:
        out["position"] = _whole(f"{path}.position", c["position"], 0, instrument.SAMPLE_MAX)
    if "probe" in c:
        out["probe"] = _one_of(f"{path}.probe", c["probe"], _PROBES)
    into.append(out)


def _read_trigger(value):
    t = _object("trigger", value, _TRIGGER_KEYS)
    out = {}
    if "source" in t:
        out["source"] = _word("trigger.source", t["source"], _SOURCES)
    if "slope" in t:
        out["slope"] = _word("trigger.slope", t["slope"], _SLOPES)
    if "level" in t:
        level = t["level"]
        out["level"] = None if level is None else _whole("trigger.level", level, 0,
                                                         instrument.SAMPLE_MAX)
    if "position" in t:
        out["position"] = _whole("trigger.position", t["position"], 0,
                                 instrument.LAST_TRIGGER_POSITION)
    if "sweep" in t:
        out["sweep"] = _word("trigger.sweep", t["sweep"], _SWEEPS)
    return out


def _read_persistence(value, into):
    p = _object("persistence", value, _PERSISTENCE_KEYS)
    if "mode" in p:
        into["mode"] = _word("persistence.mode", p["mode"], _PERSISTENCE_MODES)
    if "frames" in p:
        into["frames"] = _whole("persistence.frames", p["frames"], *_DECAY_FRAMES)


def _read_math(value, into):
    m = _object("math", value, _MATH_KEYS)
    if "operation" in m:
        into["operation"] = _word("math.operation", m["operation"], _MATH_OPERATIONS)
    if "per_div" in m:
        into["per_div"] = _real("math.per_div", m["per_div"], *_MATH_SCALES)
    if "offset" in m:
        into["offset"] = _real("math.offset", m["offset"], -_LARGEST_MATH_OFFSET,
                               _LARGEST_MATH_OFFSET)


def _read_reference(value, path):
    r = _object(path, value, _REFERENCE_KEYS)
    for key in _REFERENCE_KEYS:
        if key not in r:
            raise SetupError(f"{path}.{key}: missing (a reference needs every key)")
    values = r["values"]
    reference = {
        "channel": _word(f"{path}.channel", r["channel"], _CHANNELS),
        "volts_per_div": _real(f"{path}.volts_per_div", r["volts_per_div"], *_REFERENCE_SCALES),
        "position": _whole(f"{path}.position", r["position"], 0, instrument.SAMPLE_MAX),
        "timebase": _whole(f"{path}.timebase", r["timebase"], 0, instrument.LAST_TIMEBASE),
    }
    if not isinstance(values, list) or len(values) != _TRACE_VALUES:
        _refuse(f"{path}.values", values, f"a list of {_TRACE_VALUES} trace values")
    reference["values"] = [_whole(f"{path}.values[{i}]", v, 0, instrument.SAMPLE_MAX)
                           for i, v in enumerate(values)]
    return reference


def _read_references(value):
    if not isinstance(value, list) or len(value) != 2:
        _refuse("references", value, "a list of 2 references (each an object or null)")
    return [None if ref is None else _read_reference(ref, f"references[{slot}]")
            for slot, ref in enumerate(value)]


def read_document(text):
    """The checked contents of a setup document: a dict of what it sets."""
    try:
        document = json.loads(text, parse_constant=_no_constant)
    except (ValueError, RecursionError) as error:
        position = getattr(error, "pos", 0)
        raise SetupError(f"not a JSON document (at byte {position})") from None
    if not isinstance(document, dict):
        _refuse("the setup", document, "a JSON object")
    _version(document)
    _object("", document, _TOP_KEYS)
    out = {}
    if "channels" in document:
        channels = document["channels"]
        if not isinstance(channels, list) or len(channels) != 2:
            _refuse("channels", channels, "a list of 2 channels")
        out["channels"] = []
        for index, channel in enumerate(channels):
            _read_channel(channel, index, out["channels"])
    if "timebase" in document:
        out["timebase"] = _whole("timebase", document["timebase"], 0, instrument.LAST_TIMEBASE)
    if "record" in document:
        out["record"] = _word("record", document["record"], tuple(_RECORDS))
    if "interpolation" in document:
        out["interpolation"] = _word("interpolation", document["interpolation"], _INTERPOLATIONS)
    if "fft_window" in document:
        out["fft_window"] = _word("fft_window", document["fft_window"], _WINDOWS)
    if "trigger" in document:
        out["trigger"] = _read_trigger(document["trigger"])
    if "average" in document:
        out["average"] = _whole("average", document["average"], 1, _MOST_AVERAGED)
    if "persistence" in document:
        out["persistence"] = {}
        _read_persistence(document["persistence"], out["persistence"])
    if "math" in document:
        out["math"] = {}
        _read_math(document["math"], out["math"])
    if "references" in document:
        out["references"] = _read_references(document["references"])
    return out


def _no_constant(name):
    raise ValueError(f"{name} is not JSON")


# ---------------------------------------------------------------- a Scope


def apply(scope, contents, kept):
    """Sets what a checked document sets on the Scope and on `kept`, its
    store of the parts it does not use; nothing can fail any more."""
    for channel, c in zip(scope.channels, contents.get("channels", ())):
        if "on" in c:
            channel.enabled = c["on"]
        if "volts_per_div" in c:
            channel.range = c["volts_per_div"]
        if "coupling" in c:
            channel.coupling = c["coupling"]
        if "position" in c:
            channel.position = c["position"]
        if "probe" in c:
            kept["probes"][channel._index] = c["probe"]
    if "timebase" in contents:
        scope.timebase = contents["timebase"]
    if "record" in contents:
        scope.record_length = contents["record"]
    t = contents.get("trigger", {})
    if "source" in t:
        scope.trigger.source = t["source"]
    if "slope" in t:
        scope.trigger.slope = t["slope"]
    if "position" in t:
        scope.trigger.position = t["position"]
    if "sweep" in t:
        scope.sweep = t["sweep"]
    if "level" in t:
        _apply_level(scope.trigger, t["level"])
    for key in ("interpolation", "fft_window", "average", "references"):
        if key in contents:
            kept[key] = copy.deepcopy(contents[key])
    for key in ("persistence", "math"):
        kept[key].update(contents.get(key, {}))


def _apply_level(trigger, level):
    # No level: the source channel's 0 V line (the external input's default).
    if level is None:
        if trigger.source == "ext":
            trigger.level_position = 127
        else:
            trigger.level = 0.0
    else:
        trigger.level_position = level


def _state(scope):
    """Every setting a setup changes, to put back should applying fail."""
    return [(part, copy.copy(vars(part))) for part in (scope, scope.ch1, scope.ch2, scope.trigger)]


def load_text(scope, kept, text):
    contents = read_document(text)
    saved = _state(scope)
    saved_kept = copy.deepcopy(kept)
    try:
        apply(scope, contents, kept)
    except ValueError as error:
        for part, attributes in saved:
            vars(part).clear()
            vars(part).update(attributes)
        kept.clear()
        kept.update(saved_kept)
        raise SetupError(str(error)) from None


def document(scope, kept):
    """The Scope's setup as a document (a dict)."""
    channels = [{"on": c.enabled, "volts_per_div": float(c.range), "coupling": c.coupling,
                 "position": c.position, "probe": kept["probes"][c._index]}
                for c in scope.channels]
    record = next(name for name, n in _RECORDS.items() if n == scope.record_length)
    return {
        "version": VERSION,
        "channels": channels,
        "timebase": scope.timebase,
        "record": record,
        "interpolation": kept["interpolation"],
        "fft_window": kept["fft_window"],
        "trigger": {"source": scope.trigger.source, "slope": scope.trigger.slope,
                    "level": scope.trigger.level_position, "position": scope.trigger.position,
                    "sweep": scope.sweep},
        "average": kept["average"],
        "persistence": dict(kept["persistence"]),
        "math": dict(kept["math"]),
        "references": copy.deepcopy(kept["references"]),
    }


def to_text(scope, kept):
    return json.dumps(document(scope, kept), indent=2) + "\n"


def save(path, text):
    """Writes beside the file and renames over it, so that a failed save
    leaves the old file whole."""
    path = os.fspath(path)
    partial = path + ".partial"
    try:
        with open(partial, "w", encoding="utf-8") as file:
            file.write(text)
        os.replace(partial, path)
    except OSError as error:
        try:
            os.remove(partial)
        except OSError:
            pass
        raise SetupError(f"{path}: cannot be written ({error.strerror})") from None
    return path


def load(path):
    path = os.fspath(path)
    try:
        with open(path, "r", encoding="utf-8") as file:
            return file.read()
    except (OSError, UnicodeDecodeError) as error:
        reason = getattr(error, "strerror", None) or "not UTF-8 text"
        raise SetupError(f"{path}: cannot be read ({reason})") from None
