"""Fixtures: a simulator attached for the test, and a Scope on it."""

from pathlib import Path

import pytest

import scopekit

CHECKOUT = Path(__file__).resolve().parents[2]


@pytest.fixture
def sim():
    with scopekit.Simulator() as simulator:
        yield simulator
        assert simulator.open_handles == 0, "a call left a device handle open"


@pytest.fixture
def scope(sim):
    return scopekit.Scope()


def counts(channel):
    """One sample count of the channel's range, in volts (and a rounding margin)."""
    return channel.range / 32 * (1 + 1e-9)
