"""The instrument's physical facts the Python layer converts with.

These mirror the public constants of include/scope/records.h;
tests/test_raw.py reads that header and checks every value here against it.
"""

UNIT_COUNT = 4
SHORT_RECORD_SAMPLES = 10240
LONG_RECORD_SAMPLES = 32768
SLOW_READOUT_SAMPLES = 256
ROLL_VALUES = 501
SAMPLE_MAX = 255
COUNTS_PER_DIVISION = 32.0
LAST_TIMEBASE = 37
LAST_INTERLEAVED_TIMEBASE = 10
LAST_FULL_RECORD_TIMEBASE = 24
LAST_TRIGGER_POSITION = 100
LEVEL_ENTRIES = 44

# Volts per division by volt index 0 to 8.
VOLTS_PER_DIVISION = (0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5)

# Samples per second per channel by timebase 0 to 24: (both channels, one channel).
SAMPLE_RATES = (
    *((125e6, 250e6),) * 10,
    (100e6, 100e6), (50e6, 50e6), (25e6, 25e6), (10e6, 10e6), (5e6, 5e6), (2.5e6, 2.5e6),
    (1e6, 1e6), (0.5e6, 0.5e6), (0.25e6, 0.25e6), (0.1e6, 0.1e6), (50e3, 50e3), (25e3, 25e3),
    (10e3, 10e3), (5e3, 5e3), (2.5e3, 2.5e3),
)


def sample_rate(timebase, both_channels):
    """Samples per second per channel, None for the slow timebases."""
    if timebase > LAST_FULL_RECORD_TIMEBASE:
        return None
    both, one = SAMPLE_RATES[timebase]
    return both if both_channels else one
