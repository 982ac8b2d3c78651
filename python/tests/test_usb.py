"""Scope(usb=...): which source is read, why no unit answers, and captures
from a unit that answers over USB."""

import numpy as np
import pytest

import scopekit
import usb_preload
from scopekit import _loader

try:
    _loader.load("scopeusb")
except OSError:
    pytest.skip("libscopeusb is not built", allow_module_level=True)


@pytest.fixture
def no_configuration(monkeypatch, tmp_path):
    for name in ("SCOPE_USB", "SCOPE_USB_CONFIG"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("HOME", str(tmp_path))
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path / "config"))
    return monkeypatch


@pytest.mark.parametrize("environment, arguments, expected", [
    ({}, {"usb": True}, ["no USB configuration", "SCOPE_USB", "SCOPE_USB_CONFIG",
                         "usb.conf", "/etc/scope/usb.conf"]),
    ({"SCOPE_USB": "ids=f0ca:0001"}, {"usb": True},
     ["USB (settings from SCOPE_USB)", "no matching device"]),
    ({}, {"usb_settings": "ids=f0ca:0001"},
     ["USB (settings from the usb_settings argument)", "no matching device"]),
    ({}, {"usb": True, "usb_settings": "ids=f0ca:0001 colour=red"},
     ["scopeusbDriver", "the usb_settings argument", "colour"]),
])
def test_usb_errors_name_the_source_and_the_reason(no_configuration, environment, arguments,
                                                    expected):
    for name, value in environment.items():
        no_configuration.setenv(name, value)
    with pytest.raises(scopekit.ScopeError) as error:
        scopekit.Scope(**arguments)
    for text in expected:
        assert text in str(error.value)


def test_default_uses_a_configuration_when_no_simulator_is_attached(no_configuration):
    no_configuration.setenv("SCOPE_USB", "ids=f0ca:0001")
    with pytest.raises(scopekit.NoDeviceError, match="no matching device"):
        scopekit.Scope()


def test_default_without_configuration_stays_the_platform_driver(no_configuration):
    with pytest.raises(scopekit.NoDeviceError, match="platform driver"):
        scopekit.Scope()


def test_an_attached_simulator_wins_over_a_configuration(no_configuration, sim):
    no_configuration.setenv("SCOPE_USB", "ids=f0ca:0001")
    with scopekit.Scope() as scope:
        assert scope.source == "the attached Simulator"


# ---------------------------------------------------------------- an answering unit
#
# Through the USB preload (usb_preload.py), a simulator's unit answers on the
# fake USB bus.


def _capture(transfers=lambda: 0, **scope_arguments):
    """The Scope's source, a capture, and the transfers it took on the bus."""
    with scopekit.Simulator() as sim:
        sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0)
        sim.set_signal(2, "square", frequency=2.5e3, amplitude=0.5)
        with scopekit.Scope(**scope_arguments) as scope:
            scope.ch1.range = 0.5
            scope.ch2.range = 0.2
            scope.timebase = 16
            before = transfers()
            capture = scope.capture()
            return scope.source, capture, transfers() - before


@pytest.mark.parametrize("arguments, source", [
    ({}, "the attached Simulator"),
    ({"usb_settings": "ids=f0ca:0001"}, "USB (settings from the usb_settings argument)"),
])
def test_a_capture_over_usb_equals_the_direct_one(no_configuration, arguments, source):
    if usb_preload.path() is None:
        pytest.skip("needs the USB preload under umockdev-wrapper")
    _, direct, _ = _capture()
    with usb_preload.routed() as transfers:
        said, over_usb, crossed = _capture(transfers, **arguments)
    assert said == source
    assert crossed > 0
    assert over_usb.settings == direct.settings
    for channel, samples in direct.samples.items():
        np.testing.assert_array_equal(over_usb.samples[channel], samples)
    np.testing.assert_array_equal(over_usb.ch1, direct.ch1)
