"""Streaming: captures or roll samples one after the other, with bounded
memory, written to a CSV or .npz file as they come.

    for capture in scope.stream(count=100, path="run.npz", progress=True):
        ...

Only the newest item is held: each is written and handed on before the next
is taken. A CSV file starts with the "#" metadata lines of a capture export,
then one row per sample ("capture" numbers the captures from 0). An .npz file
is a zip written entry by entry: "metadata" (JSON text), then per capture
"capture_NNNNNN_time_s" and "capture_NNNNNN_<ch>_volts", or per block of roll
samples "roll_NNNNNN" (columns time_s and the channels' volts).
scopekit.stream.load_npz(path) joins them back.
"""

import io
import json
import os
import sys
import zipfile

import numpy as np

from ._checks import integer

_ROLL_BLOCK = 1000  # roll samples per .npz entry
_FORMATS = {".csv": "csv", ".npz": "npz"}


def _format_of(path, format):
    if format is not None:
        if format not in _FORMATS.values():
            raise ValueError(f"stream format {format!r} is not 'csv' or 'npz'")
        return format
    suffix = os.path.splitext(os.fspath(path))[1].lower()
    if suffix not in _FORMATS:
        raise ValueError(f"stream path {os.fspath(path)!r} ends in neither .csv nor .npz; "
                         f"give format='csv' or 'npz'")
    return _FORMATS[suffix]


class _Progress:
    """One line on a terminal, rewritten after each item."""

    def __init__(self, target, count, kind):
        self._out = sys.stderr if target is True else target
        self._count = count
        self._kind = kind
        self._shown = False

    def update(self, made, written):
        if self._out is None:
            return
        total = f"/{self._count}" if self._count is not None else ""
        self._out.write(f"\r{self._kind} {made}{total}, {written / 1e6:.1f} MB written")
        self._out.flush()
        self._shown = True

    def close(self):
        if self._out is not None and self._shown:
            self._out.write("\n")
            self._out.flush()


class _CsvWriter:
    def __init__(self, path, metadata_lines, columns):
        self._file = open(path, "w", encoding="ascii", newline="")
        for line in metadata_lines:
            self._file.write(line + "\n")
        self._file.write(",".join(columns) + "\n")

    def rows(self, columns):
        buffer = io.StringIO()
        np.savetxt(buffer, np.column_stack(columns), delimiter=",", fmt="%.9g")
        self._file.write(buffer.getvalue())

    def tell(self):
        return self._file.tell()

    def close(self):
        self._file.close()


class _NpzWriter:
    """Entries written one by one into a zip, as numpy.savez lays them out."""

    def __init__(self, path, metadata):
        self._zip = zipfile.ZipFile(path, "w", compression=zipfile.ZIP_STORED, allowZip64=True)
        self._path = path
        self.array("metadata", np.array(json.dumps(metadata)))

    def array(self, name, values):
        with self._zip.open(name + ".npy", "w", force_zip64=True) as entry:
            np.lib.format.write_array(entry, np.asanyarray(values), allow_pickle=False)

    def tell(self):
        return os.path.getsize(self._path)

    def close(self):
        self._zip.close()


def _writer(path, format, metadata, columns):
    if path is None:
        return None
    if _format_of(path, format) == "csv":
        from .export import csv_metadata_lines
        return _CsvWriter(path, csv_metadata_lines(metadata), columns)
    return _NpzWriter(path, metadata)


def stream_captures(scope, count, path, format, progress, max_polls, metadata):
    names = [c.name for c in scope.channels if c.enabled]
    writer = _writer(path, format, metadata, ["capture", "time_s"] + [f"{n}_V" for n in names])
    shown = _Progress(progress, count, "capture")
    made = 0
    try:
        while count is None or made < count:
            capture = scope.capture(max_polls=max_polls)
            if isinstance(writer, _CsvWriter):
                time = capture.time if capture.time is not None else np.arange(len(capture))
                writer.rows([np.full(len(capture), made), time] +
                            [getattr(capture, n) for n in capture.settings.channels])
            elif writer is not None:
                stem = f"capture_{made:06d}"
                if capture.time is not None:
                    writer.array(stem + "_time_s", capture.time)
                for n in capture.settings.channels:
                    writer.array(f"{stem}_{n}_volts", getattr(capture, n))
            made += 1
            shown.update(made, writer.tell() if writer else 0)
            yield capture
    finally:
        shown.close()
        if writer is not None:
            writer.close()


def stream_roll(scope, count, path, format, progress, step, metadata):
    names = [c.name for c in scope.channels if c.enabled]
    metadata = dict(metadata, columns=["time_s"] + [f"{n}_V" for n in names])
    writer = _writer(path, format, metadata, metadata["columns"])
    shown = _Progress(progress, count, "roll sample")
    block = []
    blocks = 0
    made = 0

    def flush():
        nonlocal block, blocks
        if not block or writer is None:
            block = []
            return
        rows = np.array(block, dtype=np.float64)
        if isinstance(writer, _CsvWriter):
            writer.rows([rows[:, i] for i in range(rows.shape[1])])
        else:
            writer.array(f"roll_{blocks:06d}", rows)
            blocks += 1
        block = []

    try:
        for sample in scope.roll(samples=count, step=step):
            block.append([sample.time] + [getattr(sample, n) for n in names])
            if len(block) >= _ROLL_BLOCK:
                flush()
            made += 1
            shown.update(made, writer.tell() if writer else 0)
            yield sample
    finally:
        flush()
        shown.close()
        if writer is not None:
            writer.close()


def load_npz(path):
    """A streamed .npz file joined back: {'metadata': dict, 'captures': [dict
    of arrays per capture]} or, for a roll, {'metadata': dict, 'roll': (n, k)
    array}."""
    with np.load(path, allow_pickle=False) as data:
        metadata = json.loads(str(data["metadata"]))
        names = sorted(n for n in data.files if n != "metadata")
        if any(n.startswith("roll_") for n in names):
            blocks = [data[n] for n in names if n.startswith("roll_")]
            return {"metadata": metadata, "roll": np.concatenate(blocks) if blocks else
                    np.zeros((0, len(metadata["columns"])))}
        captures = {}
        for name in names:
            stem, _, key = name[len("capture_"):].partition("_")
            captures.setdefault(int(stem), {})[key] = data[name]
        return {"metadata": metadata, "captures": [captures[i] for i in sorted(captures)]}


def check_count(count):
    return None if count is None else integer("stream count", count, 0)


def check_progress(progress):
    if progress is None or progress is False:
        return None
    if progress is True or hasattr(progress, "write"):
        return progress
    raise ValueError(f"stream progress {progress!r} is not True, False or a file")

