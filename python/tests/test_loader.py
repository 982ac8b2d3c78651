"""The loader's choice of library files: on Windows the DLLs of the Python's
architecture from the package's folder, and the names the 32-bit DLLs export
their functions under. Debian has no Windows Python, so the Windows choices
are checked here by the paths and names the loader would try."""

import os
from pathlib import Path

import pytest

from scopekit import _loader, raw

PACKAGE = Path(_loader.__file__).resolve().parent
# The export table of the checkout these tests belong to (the package under
# test may be an installed copy).
EXPORT_TABLE = Path(__file__).resolve().parents[2] / "cmake" / "exports.txt"
LIBRARIES = ("scopelink", "scopekit", "scopesim")


@pytest.mark.parametrize("bits, folder", [(32, "win32"), (64, "win64")])
@pytest.mark.parametrize("library", LIBRARIES)
def test_windows_takes_the_dlls_of_its_architecture_from_the_package(monkeypatch, bits, folder,
                                                                     library):
    monkeypatch.delenv(_loader.ENVIRONMENT_VARIABLE, raising=False)
    dll = f"{library}.dll"
    paths = _loader.candidate_paths(library, platform="win32", bits=bits)
    assert paths == [str(PACKAGE / folder / dll), str(PACKAGE / dll), dll]


def test_windows_looks_first_where_the_variable_points_and_in_its_bin(monkeypatch, tmp_path):
    first, second = tmp_path / "scope-win64", tmp_path / "more"
    monkeypatch.setenv(_loader.ENVIRONMENT_VARIABLE, os.pathsep.join([str(first), "", str(second)]))
    paths = _loader.candidate_paths("scopekit", platform="win32", bits=64)
    assert paths[:4] == [str(first / "scopekit.dll"), str(first / "bin" / "scopekit.dll"),
                         str(second / "scopekit.dll"), str(second / "bin" / "scopekit.dll")]
    assert paths[4:] == [str(PACKAGE / "win64" / "scopekit.dll"), str(PACKAGE / "scopekit.dll"),
                         "scopekit.dll"]


def test_no_dlls_for_another_pointer_width():
    with pytest.raises(ValueError, match="a 16-bit Python has no Windows DLLs; there are 32 and "
                                         "64-bit ones"):
        _loader.candidate_paths("scopelink", platform="win32", bits=16)


def test_linux_keeps_its_shared_objects(monkeypatch):
    monkeypatch.delenv(_loader.ENVIRONMENT_VARIABLE, raising=False)
    paths = _loader.candidate_paths("scopesim", platform="linux")
    assert paths[0] == str(PACKAGE / "libscopesim.so.0") and paths[-1] == "libscopesim.so.0"
    assert all(path.endswith("libscopesim.so.0") for path in paths)


def _windows_symbols():
    """The 32-bit DLLs' exported symbol of each export, from the export table."""
    symbols = {}
    for line in EXPORT_TABLE.read_text().splitlines():
        fields = line.split("#", 1)[0].split()
        if len(fields) >= 4:
            symbols[(fields[0], fields[2])] = fields[3]
    return symbols


def test_every_export_is_found_under_its_32_bit_windows_symbol():
    symbols = _windows_symbols()
    for export in raw.EXPORTS:
        symbol = symbols[(export.library, export.name)]
        names = _loader.symbol_names(export.name, export.arguments, platform="win32", bits=32)
        assert symbol in names, f"{export.name}: the DLL exports {symbol}, the loader tries {names}"
        # 64-bit Windows and Linux have one convention and no decoration.
        for platform, bits in (("win32", 64), ("linux", 64), ("linux", 32)):
            assert _loader.symbol_names(export.name, export.arguments, platform, bits) == \
                [export.name]
