"""What a capture, a spectrum and a roll step give back."""

import io
import math
from dataclasses import dataclass
from typing import Optional, Tuple

import numpy as np

from ._checks import channel_index, flag, number
from . import measure as _measure
from .export import csv_metadata_lines, write_npz

PLOT_COLOURS = {"ch1": "#d4a017", "ch2": "#1f77b4"}


@dataclass(frozen=True)
class Settings:
    """The settings a capture was taken with."""
    channels: Tuple[str, ...]     # the digitised channels, "ch1" and/or "ch2"
    ch1_range: float              # volts per division
    ch2_range: float
    ch1_coupling: str             # "dc" or "ac"
    ch2_coupling: str
    ch1_position: int             # screen position of the 0 V line, 0 (top) to 255 (bottom)
    ch2_position: int
    timebase: int                 # 0 to 37, 0 the fastest
    sample_rate: Optional[float]  # samples per second per channel; None on timebases 25 to 37
    time_per_div: Optional[float]  # the SDK's time per division; None where it gives none
    record_length: int            # 10240 or 32768 samples per channel
    trigger_source: str           # "ch1", "ch2" or "ext"
    trigger_slope: str            # "rising" or "falling"
    trigger_level: Optional[float]  # volts; None for the external source
    trigger_level_position: int   # the level as a screen position, 0 to 255
    trigger_position: int         # percent of the record before the trigger
    sweep: str                    # "auto", "normal" or "single"


def _matplotlib_figure():
    try:
        from matplotlib.figure import Figure
    except ImportError:
        raise ImportError("plotting needs matplotlib, which is not installed "
                          "(on Debian: apt-get install python3-matplotlib)") from None
    return Figure


def _time_scale(span):
    for scale, unit in ((1, "s"), (1e-3, "ms"), (1e-6, "µs"), (1e-9, "ns")):
        if span >= scale:
            return scale, unit
    return 1e-9, "ns"


def _finish(figure, path, show):
    if path is not None:
        figure.savefig(path, dpi=100)
    if show:
        import matplotlib.pyplot as plt
        plt.show()
    return figure


@dataclass(frozen=True, eq=False)
class Capture:
    """One record of the digitised channels, in volts.

    ch1, ch2: numpy float64 arrays in volts (None for a channel not digitised);
    time: seconds from the trigger for every sample (None on the slow
    timebases, whose sample rate the host is not told); trigger_index: the
    index of the trigger sample (None on the slow timebases, which do not
    align the record on the trigger); samples: the calibrated 8-bit samples
    as the SDK delivered them, per channel. Entry 0 of a record is a copy of
    entry 1, not a sample of its own.
    """
    ch1: Optional[np.ndarray]
    ch2: Optional[np.ndarray]
    time: Optional[np.ndarray]
    trigger_index: Optional[int]
    settings: Settings
    samples: dict
    # The setup, sample rate, time of capture and unit that exports carry
    # (scopekit.export); None for a Capture made by hand.
    metadata: Optional[dict] = None

    def channel(self, channel):
        volts = (self.ch1, self.ch2)[channel_index(channel)]
        if volts is None:
            raise ValueError(f"channel {channel!r} was not digitised in this capture "
                             f"(digitised: {', '.join(self.settings.channels)})")
        return volts

    @property
    def sample_rate(self):
        return self.settings.sample_rate

    def __len__(self):
        return len(next(iter(self.samples.values())))

    @property
    def clipped(self):
        """{'ch1': bool, 'ch2': bool} for the channels captured: True where the
        record touches 0 or 255, so the signal leaves the screen."""
        return {name: _measure.clipped(self.samples[name]) for name in self.settings.channels}

    def measure(self, channel=None, whole=False, probe=1.0):
        """The measurement set of `channel` ("ch1" or "ch2"; a Measurements),
        or of every captured channel ({'ch1': ..., 'ch2': ...}) when none is
        named. Over the samples the screen shows, or the whole record with
        `whole`. `probe` multiplies every volt figure (10 for a x10 probe).
        The delay between the channels needs both captured."""
        whole = flag("whole", whole)
        probe = number("probe", probe, 0, above=True)
        if channel is not None:
            self.channel(channel)  # a clear error for a channel not captured
        s = self.settings
        start, length = self._measured_window(whole)
        inputs = []
        for name in ("ch1", "ch2"):
            if name not in s.channels:
                inputs.append(None)
                continue
            samples = np.asarray(self.samples[name])[start:start + length]
            inputs.append((samples, getattr(s, name + "_position"), getattr(s, name + "_range"),
                           probe))
        results = dict(zip(("ch1", "ch2"), _measure.measure_pair(*inputs, s.sample_rate)))
        if channel is not None:
            return results[("ch1", "ch2")[channel_index(channel)]]
        return {name: results[name] for name in s.channels}

    def _measured_window(self, whole):
        s = self.settings
        if whole:
            return _measure.record_window(len(self))
        source = {"ch1": 0, "ch2": 1}.get(s.trigger_source, 3)
        return _measure.screen_window(s.timebase, s.trigger_position, len(self),
                                      len(s.channels) == 2, source)

    def to_csv(self, path=None):
        """Writes time (or sample index) and the volts of each digitised channel;
        gives the text when no path is given."""
        columns = [("time_s", self.time, "%.9g")] if self.time is not None else [
            ("index", np.arange(len(self)), "%d")]
        columns += [(f"{name}_V", getattr(self, name), "%.6g") for name in self.settings.channels]
        buffer = io.StringIO()
        if self.metadata is not None:
            buffer.write("".join(line + "\n" for line in csv_metadata_lines(self.metadata)))
        buffer.write(",".join(name for name, _, _ in columns) + "\n")
        np.savetxt(buffer, np.column_stack([values for _, values, _ in columns]), delimiter=",",
                   fmt=[fmt for _, _, fmt in columns])
        text = buffer.getvalue()
        if path is None:
            return text
        with open(path, "w", encoding="ascii") as file:
            file.write(text)
        return path

    def to_npz(self, path=None):
        """Writes the capture with numpy.savez: time_s (when the rate is
        known), index, <ch>_samples and <ch>_volts per digitised channel, and
        metadata (JSON text, as the CSV's "#" lines). Without a path the file
        is named after the time of capture ("scope-20270103-091500.npz") in
        the current folder. Gives the path."""
        return write_npz(self, path)

    def plot(self, path=None, show=False):
        """Draws the channels against time with matplotlib; saves a picture to
        `path` when given. Gives the Figure."""
        show = flag("show", show)
        Figure = _matplotlib_figure()
        figure = Figure(figsize=(9, 5))
        axes = figure.add_subplot()
        s = self.settings
        if self.time is not None:
            scale, unit = _time_scale(float(np.ptp(self.time)) / 10)
            x, label = self.time / scale, f"time from the trigger ({unit})"
        else:
            x, label = np.arange(len(self)), "sample"
        clipped = self.clipped
        for name in s.channels:
            axes.plot(x, getattr(self, name), color=PLOT_COLOURS[name], linewidth=1,
                      label=f"{name.upper()} {getattr(s, name + '_range'):g} V/div "
                            f"{getattr(s, name + '_coupling').upper()}"
                            + (" OVER RANGE" if clipped[name] else ""))
        if self.time is not None and self.trigger_index is not None:
            axes.axvline(x[self.trigger_index], color="grey", linestyle=":", linewidth=1)
        if s.trigger_level is not None:
            axes.axhline(s.trigger_level, color="grey", linestyle="--", linewidth=0.8,
                         label=f"trigger {s.trigger_source.upper()} {s.trigger_slope} "
                               f"{s.trigger_level:+.3g} V")
        rate = f"{s.sample_rate / 1e6:g} MS/s" if s.sample_rate else "rate not reported"
        axes.set_title(f"timebase {s.timebase}, {rate}, {len(self)} samples, "
                       f"{s.sweep} sweep")
        axes.set_xlabel(label)
        axes.set_ylabel("volts")
        axes.grid(True, alpha=0.3)
        axes.legend(loc="upper center", bbox_to_anchor=(0.5, -0.13), ncol=3, frameon=False)
        figure.tight_layout()
        figure.subplots_adjust(right=0.72)
        figure.text(0.74, 0.95, _measurement_text(self.measure(), clipped), va="top",
                    family="monospace", fontsize=7)
        return _finish(figure, path, show)


_PLOT_FIGURES = (("vpp", "Vpp", "V"), ("vmax", "Vmax", "V"), ("vmin", "Vmin", "V"),
                 ("mean", "Mean", "V"), ("rms", "RMS", "V"), ("frequency", "Freq", "Hz"),
                 ("period", "Period", "s"), ("rise_time", "Rise", "s"),
                 ("fall_time", "Fall", "s"), ("duty", "Duty", "%"), ("delay", "Delay", "s"))


def _si(value, unit):
    """Four significant digits with an SI prefix, as the viewer shows them."""
    if unit == "%":
        return f"{value:.2f} %"
    if value != 0:
        step = 10.0 ** (math.floor(math.log10(abs(value))) - 3)
        value = round(value / step) * step
    scale, prefix = 1, ""
    if value != 0:
        scale, prefix = 1e-9, "n"
        for s, p in ((1e9, "G"), (1e6, "M"), (1e3, "k"), (1, ""), (1e-3, "m"), (1e-6, "µ")):
            if abs(value) >= s * (1 - 1e-9):
                scale, prefix = s, p
                break
    scaled = value / scale
    digits = math.floor(math.log10(abs(scaled) * (1 + 1e-9))) + 1 if abs(scaled) >= 1 else 1
    return f"{scaled:.{max(0, 4 - digits)}f} {prefix}{unit}"


def _measurement_text(measured, clipped):
    lines = []
    for name, m in measured.items():
        lines.append(name.upper() + ("  over range (clipped)" if clipped[name] else ""))
        for field_name, label, unit in _PLOT_FIGURES:
            value = getattr(m, field_name)
            text = _si(value, unit) if value is not None else f"({m.notes[field_name]})"
            lines.append(f" {label:<6} {text}")
        lines.append("")
    return "\n".join(lines)


@dataclass(frozen=True, eq=False)
class Spectrum:
    """The amplitude spectrum of one channel: frequencies in Hz, amplitudes in
    volts (one-sided; a sine on a bin reads its peak amplitude)."""
    frequencies: np.ndarray
    amplitudes: np.ndarray
    channel: str
    window: str
    bins: int

    @property
    def bin_width(self):
        return float(self.frequencies[1] - self.frequencies[0])

    def peak(self):
        """(frequency, amplitude) of the largest bin above DC."""
        index = 1 + int(np.argmax(self.amplitudes[1:]))
        return float(self.frequencies[index]), float(self.amplitudes[index])

    def plot(self, path=None, show=False):
        """Draws the levels in dBV (20 log10 of the amplitude over 1 V)."""
        show = flag("show", show)
        Figure = _matplotlib_figure()
        figure = Figure(figsize=(9, 5))
        axes = figure.add_subplot()
        levels = 20 * np.log10(np.maximum(self.amplitudes, 1e-6))
        axes.plot(self.frequencies, levels, color=PLOT_COLOURS[self.channel], linewidth=1)
        frequency, amplitude = self.peak()
        axes.plot([frequency], [20 * np.log10(amplitude)], "o", color="black", markersize=4)
        axes.annotate(f"{frequency:.1f} Hz, {20 * np.log10(amplitude):.1f} dBV",
                      (frequency, 20 * np.log10(amplitude)), textcoords="offset points",
                      xytext=(10, -5))
        axes.set_title(f"{self.channel.upper()} spectrum, {self.bins} bins, {self.window} window")
        axes.set_xlabel("frequency (Hz)")
        axes.set_ylabel("dBV")
        axes.set_ylim(levels.max() - 100, levels.max() + 10)
        axes.grid(True, alpha=0.3)
        figure.tight_layout()
        return _finish(figure, path, show)


@dataclass(frozen=True)
class RollSample:
    """One roll-mode step: seconds since the roll started, and volts per channel
    (None for a channel not digitised)."""
    time: float
    ch1: Optional[float]
    ch2: Optional[float]


@dataclass(frozen=True)
class AutosetResult:
    """What autoset chose and what the scope now uses."""
    ch1_range: float
    ch2_range: float
    ch1_signal: bool     # False: autoset found no signal on CH1 (or CH1 was not asked for)
    ch2_signal: bool
    timebase: int
    trigger_source: str
