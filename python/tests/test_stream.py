"""Exports with metadata and streaming: the CSV's "#" lines and the .npz
metadata name the setup, rate, time and unit; a stream writes each capture
or roll sample as it comes and hands it on."""

import io
import json
import os
import shutil
import subprocess

import numpy as np
import pytest

import scopekit
from scopekit import stream as scope_stream

from conftest import CHECKOUT


def csv_rows(text):
    lines = text.splitlines()
    metadata = [line for line in lines if line.startswith("#")]
    rows = [line.split(",") for line in lines if not line.startswith("#")]
    return metadata, rows


def test_csv_starts_with_the_metadata(sim, scope):
    sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0)
    scope.timebase = 13
    metadata, rows = csv_rows(scope.capture().to_csv())
    assert metadata[0] == "# scope capture"
    assert "# sample_rate_hz: 10000000" in metadata
    assert any(line.startswith("# captured: 20") and line.endswith("Z") for line in metadata)
    assert any(line.startswith(f"# unit: unit {scope.unit} via ") for line in metadata)
    setup = json.loads(next(line for line in metadata if line.startswith("# setup: "))[9:])
    assert setup == scope.setup_document()
    assert rows[0] == ["time_s", "ch1_V", "ch2_V"]
    # numpy's reader skips the "#" lines itself.
    values = np.loadtxt(io.StringIO(scope.capture().to_csv()), delimiter=",", skiprows=0,
                        comments="#", dtype=str)
    assert values[0].tolist() == ["time_s", "ch1_V", "ch2_V"]


def test_npz_holds_the_arrays_and_the_metadata(sim, scope, tmp_path, monkeypatch):
    sim.set_signal(2, "square", frequency=5e3, amplitude=0.5)
    scope.ch1.enabled = False
    capture = scope.capture()
    monkeypatch.chdir(tmp_path)
    path = capture.to_npz()  # named after the time of capture
    assert path.startswith("scope-") and path.endswith(".npz")
    with np.load(path, allow_pickle=False) as data:
        assert sorted(data.files) == ["ch2_samples", "ch2_volts", "index", "metadata", "time_s"]
        assert np.array_equal(data["ch2_volts"], capture.ch2)
        assert data["ch2_samples"].dtype == np.uint16
        meta = json.loads(str(data["metadata"]))
    assert meta["setup"]["channels"][0]["on"] is False
    assert meta["sample_rate_hz"] == capture.sample_rate
    assert path == "scope-" + meta["captured"].replace("-", "").replace(":", "")[:8] + "-" + \
        meta["captured"][11:19].replace(":", "") + ".npz"


@pytest.mark.parametrize("suffix", [".csv", ".npz"])
def test_stream_of_captures_writes_each_as_it_comes(sim, scope, tmp_path, suffix):
    sim.set_signal(1, "sine", frequency=1e3, amplitude=1.0)
    scope.ch2.enabled = False
    path = tmp_path / ("run" + suffix)
    progress = io.StringIO()
    seen = []
    for capture in scope.stream(count=3, path=path, progress=progress):
        seen.append(capture.ch1.copy())
    assert len(seen) == 3
    assert progress.getvalue().startswith("\rcapture 1/3, ")
    assert progress.getvalue().endswith("\n") and "capture 3/3" in progress.getvalue()
    if suffix == ".csv":
        metadata, rows = csv_rows(path.read_text())
        assert rows[0] == ["capture", "time_s", "ch1_V"]
        body = np.array(rows[1:], dtype=float)
        assert body.shape == (3 * 10240, 3)
        assert np.array_equal(np.unique(body[:, 0]), [0, 1, 2])
        assert body[body[:, 0] == 2][:, 2] == pytest.approx(seen[2], abs=1e-6)
        assert any(line.startswith("# setup: ") for line in metadata)
    else:
        joined = scope_stream.load_npz(path)
        assert len(joined["captures"]) == 3
        assert np.array_equal(joined["captures"][1]["ch1_volts"], seen[1])
        assert joined["metadata"]["setup"]["timebase"] == scope.timebase


def test_stream_stops_cleanly_when_the_caller_stops(sim, scope, tmp_path):
    path = tmp_path / "open_ended.npz"
    for made, _ in enumerate(scope.stream(path=path)):
        if made == 1:
            break
    assert len(scope_stream.load_npz(path)["captures"]) == 2


def test_roll_stream_writes_blocks(sim, scope, tmp_path):
    sim.set_signal(1, "dc", amplitude=0.5)
    scope.timebase = 30
    path = tmp_path / "roll.npz"
    samples = list(scope.stream(count=5, roll=True, step=0.01, path=path))
    assert [s.ch1 for s in samples] == pytest.approx([0.5] * 5, abs=0.5 / 32 * 1.001 + 0.02)
    joined = scope_stream.load_npz(path)
    assert joined["roll"].shape == (5, 3)
    assert joined["metadata"]["columns"] == ["time_s", "ch1_V", "ch2_V"]
    assert joined["roll"][:, 1] == pytest.approx([s.ch1 for s in samples])


@pytest.mark.parametrize("kwargs, message", [
    ({"count": -1}, "stream count -1 is not an integer of 0 or more"),
    ({"path": "run.txt"}, "ends in neither .csv nor .npz"),
    ({"path": "run.txt", "format": "hdf5"}, "stream format 'hdf5' is not 'csv' or 'npz'"),
    ({"progress": "yes"}, "stream progress 'yes' is not True, False or a file"),
])
def test_stream_refuses_bad_arguments(scope, kwargs, message):
    with pytest.raises(ValueError, match=message.replace(".", r"\.").replace("(", r"\(")):
        scope.stream(**kwargs)


def test_the_demo_npz_reads_in_numpy(tmp_path):
    """The C++ writer's archive, as numpy reads it."""
    demo = os.path.join(os.environ.get("SCOPEKIT_LIBRARY_PATH", ""), "apps", "scope_demo")
    if not os.path.exists(demo):
        pytest.skip("scope_demo is not built beside the libraries")
    subprocess.run([demo, "--setup", str(CHECKOUT / "tests" / "fixtures" / "setup_v1.json"),
                    "--probe2", "10", "--channels", "both", "--npz", "run.npz"],
                   cwd=tmp_path, check=True, capture_output=True)
    with np.load(tmp_path / "run.npz", allow_pickle=False) as data:
        meta = json.loads(str(data["metadata"]))
        assert meta["setup"]["channels"][1]["probe"] == 10
        assert meta["setup"]["timebase"] == 12
        assert data["ch1_volts"].shape == (32768,)
        assert data["index"].dtype == np.int64 and data["index"][-1] == 32767
        # Volts at CH2's x10 probe tip: ten times the input's counts.
        expected = (data["ch2_samples"].astype(float) - (255 - 200)) * 2.0 * 10 / 32
        assert data["ch2_volts"] == pytest.approx(expected)
    shutil.rmtree(tmp_path)
