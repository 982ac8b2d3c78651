"""The instrument over USB: libscopeusb's driver table, attached to scopelink."""

import ctypes

from . import _cycle, raw
from .errors import NoDeviceError, ScopeError

# The places scopeusbLoadSettings looks, in its order, for messages.
SETTINGS_PLACES = ("the environment variable SCOPE_USB", "the file named by SCOPE_USB_CONFIG",
                   "$XDG_CONFIG_HOME/scope/usb.conf (or ~/.config/scope/usb.conf)",
                   "/etc/scope/usb.conf")
_TEXT_SIZE = 4096
_LINE_SIZE = 512


def load_settings():
    """(settings text, its source's name), or None when no configuration exists."""
    settings = ctypes.create_string_buffer(_TEXT_SIZE)
    source = ctypes.create_string_buffer(_LINE_SIZE)
    if raw.scopeusbLoadSettings(settings, _TEXT_SIZE, source, _LINE_SIZE) == 1:
        return settings.value.decode(errors="replace"), source.value.decode(errors="replace")
    if source.value:
        raise NoDeviceError(f"no USB settings: {source.value.decode(errors='replace')} "
                            f"cannot be read")
    return None


def no_configuration_message():
    return "no USB configuration: looked in " + ", ".join(SETTINGS_PLACES)


class UsbDriver:
    """A libscopeusb table attached to scopelink until close()."""

    def __init__(self, settings, source):
        message = ctypes.create_string_buffer(_LINE_SIZE)
        table = raw.scopeusbDriver(settings.encode(), message, _LINE_SIZE)
        if not table:
            raise ScopeError("scopeusbDriver",
                             f"{source}: {message.value.decode(errors='replace')}")
        self._table = table
        self.source = f"USB (settings from {source})"
        raw.scopelinkSetDriver(table)
        _cycle.driver_changed()

    def status(self):
        """The table's last decision or failure, as one line."""
        text = ctypes.create_string_buffer(_LINE_SIZE)
        raw.scopeusbStatus(self._table, text, _LINE_SIZE)
        return text.value.decode(errors="replace")

    def close(self):
        if self._table:
            raw.scopelinkSetDriver(None)
            _cycle.driver_changed()
            raw.scopeusbRelease(self._table)
            self._table = None


def attach(usb_settings=None):
    """A UsbDriver on the given settings text, or on the configuration found;
    NoDeviceError naming the places looked when there is none."""
    if usb_settings is not None:
        return UsbDriver(usb_settings, "the usb_settings argument")
    found = load_settings()
    if found is None:
        raise NoDeviceError(no_configuration_message())
    return UsbDriver(*found)


def configured():
    """Whether libscopeusb is present and a configuration exists."""
    try:
        return load_settings() is not None
    except (OSError, ScopeError):
        return False
