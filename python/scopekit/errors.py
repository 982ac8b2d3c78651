"""The exceptions of the scopekit package."""


class ScopeError(RuntimeError):
    """A library call failed; the message names the export."""

    def __init__(self, export, detail):
        super().__init__(f"{export}: {detail}")
        self.export = export


class NoDeviceError(ScopeError):
    """No unit could be opened; the message names what was probed."""

    def __init__(self, detail):
        super().__init__("dsoSearchDevice", detail)


class LibraryNotFoundError(OSError):
    """The shared libraries could not be loaded; the message lists the paths tried."""
