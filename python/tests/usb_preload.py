"""The USB preload (docs/usb.md, "Running the suites over USB") from Python.

Under umockdev-wrapper with LD_PRELOAD naming libscope_usb_preload, an
attached simulator's units are served on a fake USB bus and scopelink
reaches them through libscopeusb. ctypes looks each export up in the
library it loaded, past any preload, so routed() binds the exports the
preload replaces from the preload itself while it lasts.
"""

import contextlib
import ctypes
import os

import pytest

from scopekit import raw

NAME = "libscope_usb_preload"
REPLACED = ("scopelinkSetDriver", "scopesimDriver", "scopesimPlug", "scopesimDestroy",
            "scopeusbDriver", "scopeusbRelease")


def path():
    """The preload's path when this process runs with it under umockdev-wrapper, else None."""
    entries = os.environ.get("LD_PRELOAD", "").split(":")
    if not any("libumockdev-preload" in entry for entry in entries):
        return None
    return next((entry for entry in entries if NAME in entry), None)


@contextlib.contextmanager
def routed():
    """Yields a function that counts the transfers the fake bus answered for
    the simulator it serves now."""
    library = ctypes.CDLL(path())
    transfers = library.scopeTestUsbTransfers
    transfers.restype = ctypes.c_uint64
    transfers.argtypes = []
    with pytest.MonkeyPatch.context() as patch:
        for name in REPLACED:
            export = raw.EXPORTS_BY_NAME[name]
            function = getattr(library, name)
            function.restype = export.result
            function.argtypes = export.arguments
            patch.setitem(raw._bound, name, function)
        yield transfers
