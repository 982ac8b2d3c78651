"""Python binding of the USB oscilloscope's libraries.

Two layers:
  scopekit.raw   ctypes prototypes of every export of libscopelink,
                 libscopekit and libscopesim;
  Scope, Simulator, Capture ...  a Pythonic layer on the SDK.

    import scopekit
    with scopekit.Simulator() as sim:
        sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0)
        scope = scopekit.Scope()
        scope.ch1.range = 0.5
        print(scope.capture().ch1.max())
"""

from .capture import AutosetResult, Capture, RollSample, Settings, Spectrum
from .errors import LibraryNotFoundError, NoDeviceError, ScopeError
from .scope import Channel, Scope, Trigger, find_units
from .setup import SetupError
from .simulator import Simulator

__version__ = "0.1.0"
__all__ = ["AutosetResult", "Capture", "Channel", "LibraryNotFoundError", "NoDeviceError",
           "RollSample", "Scope", "ScopeError", "Settings", "SetupError", "Simulator", "Spectrum", "Trigger",
           "find_units"]
