"""Finds and loads libscopelink, libscopekit and libscopesim (on Windows
scopelink.dll, scopekit.dll and scopesim.dll).

The places searched, in order:
  1. the directories of SCOPEKIT_LIBRARY_PATH (separated like PATH), each
     also as a build tree (a library in its subdirectory, e.g. build/default)
     or, on Windows, as an unpacked zip (the DLLs in its bin folder);
  2. on Windows, the package's folder for the Python's architecture: win32
     for a 32-bit Python, win64 for a 64-bit one (the DLLs of the two differ,
     and a process loads only its own kind);
  3. the package's own directory (libraries copied next to it);
  4. the library directory of the prefix the package was installed into by
     `cmake --install` (recorded in _installed.py at install time);
  5. build/default of the source checkout the package lives in;
  6. the system's dynamic loader (LD_LIBRARY_PATH, ld.so.cache; on Windows
     its DLL search).
libscopelink is loaded first: libscopekit needs it by its SONAME (by its
module name on Windows), and the loader then takes the copy already loaded,
so both use the same driver seam.

The 32-bit DLLs export their functions with the stdcall convention, some
under the decorated name (_name@bytes); `function` finds either.
"""

import ctypes
import os
import struct
import sys
from pathlib import Path

from .errors import LibraryNotFoundError

ENVIRONMENT_VARIABLE = "SCOPEKIT_LIBRARY_PATH"
LIBRARY_FILES = {
    "scopelink": "libscopelink.so.0",
    "scopekit": "libscopekit.so.0",
    "scopesim": "libscopesim.so.0",
    "scopeusb": "libscopeusb.so.0",
}
WINDOWS_LIBRARY_FILES = {
    "scopelink": "scopelink.dll",
    "scopekit": "scopekit.dll",
    "scopesim": "scopesim.dll",
    "scopeusb": "scopeusb.dll",
}
# Where each library lies in a build tree.
BUILD_SUBDIRECTORIES = {"scopelink": "scopelink", "scopekit": "scopekit", "scopesim": "sim",
                        "scopeusb": "usb"}
# The package's folder of DLLs by the Python's pointer width in bits.
WINDOWS_ARCHITECTURE_FOLDERS = {32: "win32", 64: "win64"}
# Where an unpacked Windows zip keeps its DLLs.
WINDOWS_ZIP_FOLDER = "bin"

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


def is_windows(platform=None):
    """Whether `platform` (a sys.platform value, this Python's by default) is Windows."""
    return (sys.platform if platform is None else platform) == "win32"


def pointer_bits():
    """The width of this Python's pointers: 32 or 64."""
    return struct.calcsize("P") * 8


def library_file(library, platform=None):
    """The file name of `library` on `platform`."""
    files = WINDOWS_LIBRARY_FILES if is_windows(platform) else LIBRARY_FILES
    return files[library]


def _windows_directories(bits):
    directories = []
    for entry in os.environ.get(ENVIRONMENT_VARIABLE, "").split(os.pathsep):
        if entry:
            base = Path(entry).absolute()
            directories += [base, base / WINDOWS_ZIP_FOLDER]
    architecture = WINDOWS_ARCHITECTURE_FOLDERS.get(bits)
    if architecture is None:
        raise ValueError(f"a {bits}-bit Python has no Windows DLLs; there are "
                         f"{' and '.join(map(str, WINDOWS_ARCHITECTURE_FOLDERS))}-bit ones")
    return directories + [_PACKAGE_DIR / architecture, _PACKAGE_DIR]


def _posix_directories(library):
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
    return directories


def candidate_paths(library, platform=None, bits=None):
    """Every file path tried for `library`, in order, then the bare file name;
    for `platform` (sys.platform's value) and a Python of `bits`-bit pointers,
    this Python's by default."""
    name = library_file(library, platform)
    if is_windows(platform):
        directories = _windows_directories(pointer_bits() if bits is None else bits)
    else:
        directories = _posix_directories(library)
    return [str(d / name) for d in directories] + [name]


def symbol_names(name, arguments, platform=None, bits=None):
    """The names an export may have in its library: its own, and on 32-bit
    Windows also the stdcall decoration _name@bytes of its arguments (each
    takes a multiple of 4 bytes on the stack)."""
    names = [name]
    if is_windows(platform) and (pointer_bits() if bits is None else bits) == 32:
        # On 32-bit Windows a double takes 8 bytes, every other argument
        # (an integer of 32 bits or fewer, a pointer) 4.
        size = sum(8 if issubclass(argument, ctypes.c_double) else 4 for argument in arguments)
        names.append(f"_{name}@{size}")
    return names


def _opener():
    # The 32-bit DLLs use stdcall; on 64-bit Windows and elsewhere there is
    # one convention.
    if is_windows() and pointer_bits() == 32:
        return ctypes.WinDLL
    return ctypes.CDLL


def _load_one(library):
    tried = []
    for path in candidate_paths(library):
        if os.sep in path and not os.path.exists(path):
            tried.append(f"{path} (no such file)")
            continue
        try:
            return _opener()(path)
        except OSError as error:
            tried.append(f"{path} ({error})")
    lines = "\n  ".join(tried)
    raise LibraryNotFoundError(
        f"cannot load {library_file(library)}; tried:\n  {lines}\n"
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


def function(library, name, arguments):
    """The function `name` of `library`, under whichever of its names the
    library exports (symbol_names)."""
    loaded = load(library)
    names = symbol_names(name, arguments)
    for candidate in names:
        try:
            return getattr(loaded, candidate)
        except AttributeError:
            continue
    raise AttributeError(f"{library_file(library)} exports none of {', '.join(names)}")
