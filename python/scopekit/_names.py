"""Names the Pythonic layer accepts for the libraries' codes, and their checks."""

CHANNELS = {"ch1": 0, "ch2": 1}
# Channels are numbered 1 and 2 as on the front panel; "ch1"/"ch2" work too.
_CHANNEL_NUMBERS = {1: 0, 2: 1}


def choose(kind, value, table):
    """table[value], or a ValueError that names the allowed values."""
    key = value.lower() if isinstance(value, str) else value
    try:
        return table[key]
    except (KeyError, TypeError):
        allowed = ", ".join(repr(k) for k in table)
        raise ValueError(f"{kind} {value!r} is not one of {allowed}") from None


def channel_index(channel):
    """0 for channel 1 or "ch1", 1 for channel 2 or "ch2"."""
    if isinstance(channel, str):
        return choose("channel", channel, CHANNELS)
    if isinstance(channel, bool):
        raise ValueError(f"channel {channel!r} is not one of 1, 2, 'ch1', 'ch2'")
    try:
        return _CHANNEL_NUMBERS[channel]
    except (KeyError, TypeError):
        raise ValueError(f"channel {channel!r} is not one of 1, 2, 'ch1', 'ch2'") from None


def check_unit(unit, count):
    if isinstance(unit, bool) or not isinstance(unit, int) or not 0 <= unit < count:
        raise ValueError(f"unit {unit!r} is not one of {', '.join(map(str, range(count)))}")
    return unit
