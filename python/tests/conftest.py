"""Fixtures: a simulator attached for the test, and a Scope on it."""

import os
from pathlib import Path

import pytest

import scopekit
import usb_preload

CHECKOUT = Path(__file__).resolve().parents[2]


@pytest.fixture(autouse=True, scope="session")
def _every_simulator_over_usb():
    """By hand, with SCOPE_TEST_USB_ALL=1 under the USB preload: every test's
    simulator is reached over the fake USB bus (docs/usb.md)."""
    if os.environ.get("SCOPE_TEST_USB_ALL") != "1" or usb_preload.path() is None:
        yield
        return
    with usb_preload.routed():
        yield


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
