"""The Simulator wrapper and the library search."""

import os
import shutil
import subprocess
import sys

import pytest

import scopekit
from scopekit import _loader, simulator


def test_context_manager_attaches_and_detaches():
    with scopekit.Simulator() as sim:
        assert simulator.attached() is sim
        assert scopekit.find_units() == [0]
        sim.plug(2)
        assert scopekit.find_units() == [0, 2] and sim.is_plugged(2)
    assert simulator.attached() is None
    assert scopekit.find_units() == []
    with pytest.raises(ValueError, match="closed"):
        sim.plug(1)


def test_signal_settings_are_checked(sim):
    with pytest.raises(ValueError, match="'sine', 'square', 'triangle', 'sawtooth', 'dc', 'noise'"):
        sim.set_signal(1, "pulse")
    with pytest.raises(ValueError, match="0 to 1e\\+09 Hz"):
        sim.set_signal(1, "sine", frequency=2e9)
    with pytest.raises(ValueError, match="1, 2, 'ch1', 'ch2'"):
        sim.set_signal(0, "sine")
    with pytest.raises(ValueError, match="0, 1, 2, 3"):
        sim.set_signal(1, "sine", unit=4)
    sim.set_signal("CH2", "noise", amplitude=0.1, seed=7)
    sim.set_external_signal("square", frequency=10.0)


def test_faults_and_the_traffic_log(sim, scope):
    sim.clear_log()
    sim.short_reads(0, skip=0, count=3, size=0)
    scope.capture()  # the cycle polls on past the empty capture-state answers
    reads = [line for line in sim.log() if "capture state answer" in line]
    assert reads[:4] == ["unit 0: read 512: capture state answer, 0 bytes"] * 3 + [
        "unit 0: read 512: capture state answer, 512 bytes"]
    with pytest.raises(ValueError, match="'any', 'vendor', 'write', 'read'"):
        sim.fail_controls(0, "ioctl")


def test_simulated_clock_runs_through_polls(sim, scope):
    start = sim.now
    scope.capture()
    assert sim.now - start >= 20.0


def run_isolated(tmp_path, environment):
    """Imports a copy of the package outside the checkout and creates a Simulator."""
    shutil.copytree(os.path.dirname(scopekit.__file__), tmp_path / "scopekit",
                    ignore=shutil.ignore_patterns("__pycache__", "_installed.py"))
    env = {key: value for key, value in os.environ.items()
           if key not in ("SCOPEKIT_LIBRARY_PATH", "LD_LIBRARY_PATH")}
    env.update(environment, PYTHONPATH=str(tmp_path))
    return subprocess.run([sys.executable, "-c", "import scopekit; scopekit.Simulator().close()"],
                          cwd=tmp_path, env=env, capture_output=True, text=True)


def test_missing_libraries_list_every_path_tried(tmp_path):
    result = run_isolated(tmp_path, {"SCOPEKIT_LIBRARY_PATH": "/nonexistent"})
    assert result.returncode != 0
    assert "LibraryNotFoundError: cannot load libscopelink.so.0; tried:" in result.stderr
    for path in ("/nonexistent/libscopelink.so.0", "/nonexistent/scopelink/libscopelink.so.0",
                 f"{tmp_path}/scopekit/libscopelink.so.0"):
        assert path in result.stderr
    assert "SCOPEKIT_LIBRARY_PATH" in result.stderr


def test_environment_variable_finds_the_libraries(tmp_path):
    directories = os.pathsep.join(sorted({os.path.dirname(_loader.load(name)._name)
                                          for name in _loader.LIBRARY_FILES}))
    result = run_isolated(tmp_path, {"SCOPEKIT_LIBRARY_PATH": directories})
    assert result.returncode == 0, result.stderr
