"""Finds and loads libscopelink, libscopekit and libscopesim.

The places searched, in order:
  1. the directories of SCOPEKIT_LIBRARY_PATH (separated like PATH), each
     also as a build tree (a library in its subdirectory, e.g. build/default);
  2. the package's own directory (libraries copied next to it);
  3. the library directory of the prefix the package was installed into by
     `cmake --install` (recorded in _installed.py at install time);
  4. build/default of the source checkout the package lives in;
  5. the system's dynamic loader (LD_LIBRARY_PATH, ld.so.cache).
libscopelink is loaded first: libscopekit needs it by its SONAME, and the
loader then takes the copy already loaded, so both use the same driver seam.
"""

import ctypes
import os
from pathlib import Path

from .errors import LibraryNotFoundError

ENVIRONMENT_VARIABLE = "SCOPEKIT_LIBRARY_PATH"
LIBRARY_FILES = {
    "scopelink": "libscopelink.so.0",
    "scopekit": "libscopekit.so.0",
    "scopesim": "libscopesim.so.0",
    "scopeusb": "libscopeusb.so.0",
}
# Where each library lies in a build tree.
BUILD_SUBDIRECTORIES = {"scopelink": "scopelink", "scopekit": "scopekit", "scopesim": "sim",
                        "scopeusb": "usb"}

_PACKAGE_DIR = Path(__file__).resolve().parent


def _installed_library_dir():
    try:
        from . import _installed
    except ImportError:
        return None
    return (_PACKAGE_DIR / _installed.LIBRARY_DIR).resolve()


def _checkout_build_dir():
    checkout = _PACKAGE_DIR.parent.parent
    if (checkout / "cmake" / "exports.txt").is_file():
        return checkout / "build" / "default"
    return None


def candidate_paths(library):
    """Every file path tried for `library`, in order, then the bare file name."""
    name = LIBRARY_FILES[library]
    directories = []
    for entry in os.environ.get(ENVIRONMENT_VARIABLE, "").split(os.pathsep):
        if entry:
            base = Path(entry).absolute()
            directories += [base, base / BUILD_SUBDIRECTORIES[library]]
    directories.append(_PACKAGE_DIR)
    installed = _installed_library_dir()
    if installed is not None:
        directories.append(installed)
    build = _checkout_build_dir()
    if build is not None:
        directories.append(build / BUILD_SUBDIRECTORIES[library])
    return [str(d / name) for d in directories] + [name]


def _load_one(library):
    tried = []
    for path in candidate_paths(library):
        if os.sep in path and not os.path.exists(path):
            tried.append(f"{path} (no such file)")
            continue
        try:
            return ctypes.CDLL(path)
        except OSError as error:
            tried.append(f"{path} ({error})")
    lines = "\n  ".join(tried)
    raise LibraryNotFoundError(
        f"cannot load {LIBRARY_FILES[library]}; tried:\n  {lines}\n"
        f"Build the libraries (cmake --preset default && cmake --build --preset default) "
        f"or set {ENVIRONMENT_VARIABLE} to the directory that holds them (or to the build "
        f"tree, e.g. build/default).")


_loaded = {}


def load(library):
    """The CDLL of `library` ("scopelink", "scopekit" or "scopesim"), loaded once."""
    if library not in _loaded:
        if library != "scopelink":
            load("scopelink")
        _loaded[library] = _load_one(library)
    return _loaded[library]
