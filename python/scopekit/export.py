"""The metadata of exports, as the C++ exports write it: the setup, the
sample rate, the time of capture and the unit, as "#" lines before a CSV
file's column names and as JSON text in an .npz file's "metadata" entry."""

import datetime
import json
import os

import numpy as np

COLUMNS = ("time_s in seconds from the trigger; *_sample in counts 0 to 255 (255 at the top); "
           "*_volts in volts at the probe tip")


def iso_time(when):
    """"2027-01-03T09:15:00Z" of an aware or naive-UTC datetime."""
    if when.tzinfo is not None:
        when = when.astimezone(datetime.timezone.utc)
    return when.strftime("%Y-%m-%dT%H:%M:%SZ")


def now():
    return datetime.datetime.now(datetime.timezone.utc)


def file_name(when, extension):
    """"scope-20270103-091500.npz" for a time, `extension` with its dot."""
    if when.tzinfo is not None:
        when = when.astimezone(datetime.timezone.utc)
    return when.strftime("scope-%Y%m%d-%H%M%S") + extension


def metadata(setup_document, sample_rate, captured, unit, columns=COLUMNS):
    return {"captured": iso_time(captured), "unit": unit,
            "sample_rate_hz": None if sample_rate is None else float(sample_rate),
            "columns": columns, "setup": setup_document}


def csv_metadata_lines(meta):
    rate = meta["sample_rate_hz"]
    probes = ", ".join(f"CH{i + 1} x{c['probe']}" for i, c in enumerate(meta["setup"]["channels"]))
    columns = meta["columns"]
    if not isinstance(columns, str):
        columns = ", ".join(columns)
    return ["# scope capture",
            f"# captured: {meta['captured']}",
            f"# unit: {meta['unit']}",
            f"# sample_rate_hz: {'unknown' if rate is None else format(rate, '.9g')}",
            f"# probes: {probes}",
            f"# columns: {columns}",
            "# setup: " + json.dumps(meta["setup"], separators=(",", ":"))]


def write_npz(capture, path=None):
    """A Capture as numpy.savez writes it, with its metadata (see Capture.to_npz)."""
    meta = capture.metadata
    if path is None:
        when = datetime.datetime.strptime(meta["captured"], "%Y-%m-%dT%H:%M:%SZ") if meta \
            else now()
        path = file_name(when, ".npz")
    arrays = {"index": np.arange(len(capture))}
    if capture.time is not None:
        arrays["time_s"] = capture.time
    for name in capture.settings.channels:
        arrays[f"{name}_samples"] = np.asarray(capture.samples[name], dtype=np.uint16)
        arrays[f"{name}_volts"] = getattr(capture, name)
    arrays["metadata"] = np.array(json.dumps(meta if meta is not None else {}))
    with open(os.fspath(path), "wb") as file:
        np.savez(file, **arrays)
    return path
