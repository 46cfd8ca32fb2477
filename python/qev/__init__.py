# SPDX-License-Identifier: GPL-3.0-or-later
"""qev: the qev two-channel USB precision resistance thermometer from Python.

The thermometer through the same device session as QevGraph and qevctl, its recordings (.qev
files and the previous version's .csv files) as numpy arrays or pandas DataFrames, and the
calibration arithmetic (qev.cvd, qev.find_stretches) that the window and qevctl run.

    import qev
    with qev.Thermometer(simulate=True) as t:
        print(t.measure())

Without hardware, simulate=True uses the simulated bus (qev.sim). See the README's Python
section.
"""

from __future__ import annotations

import atexit as _atexit
import os as _os
import weakref as _weakref
from typing import Any, Callable, Iterator, Mapping, Optional, Sequence, Union

import numpy as _np

from . import _qev, _types
from ._types import *  # noqa: F401,F403 - the records and exceptions
from ._types import InvalidValue, Measurement, Stretch
from . import cvd, its90, sim  # noqa: F401 - submodules

__all__ = [
    "thermometers", "Thermometer", "Script", "Clock", "SystemClock", "system_clock",
    "read_qev", "read_previous_csv", "write_qev", "find_stretches", "cvd", "its90", "sim",
] + list(_types.__all__)

__version__ = "7.3.2"

Clock = _qev.Clock
SystemClock = _qev.SystemClock
system_clock = _qev.system_clock
Script = _qev.Script

PathLike = Union[str, "_os.PathLike[str]"]
Simulate = Union[None, bool, str]

_open: "_weakref.WeakSet[Thermometer]" = _weakref.WeakSet()


def thermometers(simulate: Simulate = None) -> list:
    """The thermometers connected now: a list of ThermometerInfo (serial, node, accessible,
    busy).

    simulate: None uses the backend already running (or QEV_BACKEND, real thermometers by
    default); True the simulated bus; a str the simulated bus with the thermometers it names
    (comma-separated serial numbers); False real thermometers (hidraw)."""
    return _qev.thermometers(simulate)


class Thermometer(_qev.Thermometer):
    """One thermometer, used by this object alone (a second open of it in this process raises
    ThermometerBusy). A context manager: `with qev.Thermometer() as t:` closes it at the end.

    serial: the thermometer's serial number; None takes the only one connected (NoThermometer
    when there is none or more than one). simulate: as for thermometers(). clock: what
    measurements are timed and paced by (qev.system_clock() unless given; a
    qev.sim.ManualClock makes a simulated hour pass at once).

    Every request waits for the thermometer's answer with the GIL released, so that other
    Python threads run meanwhile; a request from another thread waits for the one running. A
    failure raises a DeviceError subclass with the session's result code; a value the
    thermometer would not take raises InvalidValue before anything is sent. Long transfers
    (read_log, script.read, script.write) call progress(percent) on the caller's thread;
    Ctrl+C, or an exception the callback raises, ends a download at once and lets an upload
    complete, then is raised.
    """

    def __init__(self, serial: Optional[str] = None, simulate: Simulate = None,
                 clock: Optional[Clock] = None):
        super().__init__(serial, simulate, clock)
        _open.add(self)

    def __enter__(self) -> "Thermometer":
        return self

    def __exit__(self, *exc_info: Any) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return f"<qev.Thermometer {self.serial} ({state})>"

    def stream(self, interval: float, count: Optional[int] = None) -> Iterator[Measurement]:
        """Yields a measurement every `interval` seconds (on the thermometer's clock), `count`
        of them or until the loop stops. The first is taken at once; a late one moves on to
        the next tick ahead rather than taking the missed ones in a burst."""
        if not interval >= 0:
            raise InvalidValue("interval must be a number of seconds from 0 to 86400",
                               "interval", "a number of seconds from 0 to 86400")
        if count is not None and count < 0:
            raise ValueError("count must not be negative")
        clock = self.clock
        start = clock.monotonic()
        tick = 0
        taken = 0
        while count is None or taken < count:
            if taken:
                behind = int((clock.monotonic() - start) / interval) if interval > 0 else tick
                tick = max(tick + 1, behind + 1)
                clock.sleep_until(start + tick * interval)
            yield self.measure()
            taken += 1

    def record(self, path: PathLike, duration: Optional[float] = None, interval: float = 1.0,
               on_sample: Optional[Callable[[Measurement], Any]] = None) -> dict:
        """Records into a new .qev file at `path` through the recording document, as
        `qevctl record -o` does (an existing file is never replaced): a
        segment header naming this thermometer, then a sample every `interval` seconds until
        `duration` seconds have passed (None: until Ctrl+C), each line written as it comes
        and flushed to disk every few seconds, so that a crash loses nothing. on_sample gets
        each measurement. Returns {"path": ..., "samples": n}. A failed measurement raises its
        DeviceError; what was recorded stays in the file."""
        return super().record(_os.fspath(path), duration or 0.0, interval, on_sample)

    def read_log(self, progress: Optional[Callable[[int], Any]] = None,
                 step: Optional[int] = None) -> _np.ndarray:
        """The thermometer's measurement log as a numpy structured array with the fields
        elapsed (seconds from the first record, `step` apart: the thermometer's logging step
        unless given), T1 and T2 (NaN: no value), as the Log page puts it on the chart."""
        return super().read_log(progress, step)

    def read_log_text(self, progress: Optional[Callable[[int], Any]] = None) -> str:
        """The log as the thermometer sends it (its records as text)."""
        return super().read_log_text(progress)


def _frame(samples: _np.ndarray, headers: list) -> Any:
    import pandas  # noqa: PLC0415 - optional

    frame = pandas.DataFrame({name: samples[name] for name in samples.dtype.names
                              if name != "time"},
                             index=pandas.DatetimeIndex(samples["time"], name="time"))
    frame.attrs["headers"] = headers
    return frame


def read_qev(path: PathLike, *, as_frame: bool = False, with_headers: bool = False) -> Any:
    """Reads a .qev file as the window opens it, into a numpy structured array of the samples
    it plots, in file order, with the fields:

    - time: datetime64[us], the absolute (local, naive) time of the sample: its segment
      header's date and time plus its time since the segment began; NaT before any header;
    - elapsed: seconds since day 1, 00:00 of the recording (the file's own day and time);
    - T1, R1, T2, R2: float32 as the thermometer and the recording keep them (they print
      as the file's digits), NaN for no value;
    - segment: the index of its segment header (-1 before any).

    as_frame=True gives a pandas DataFrame indexed by time instead (the headers in
    frame.attrs["headers"]); with_headers=True gives (samples, headers), headers a list of
    SegmentHeader. A file the reader refuses raises FileFormatError, one that cannot be read
    OSError."""
    samples, headers = _qev._read_qev(_os.fspath(path))
    return _result(samples, headers, as_frame, with_headers)


def read_previous_csv(path: PathLike, *, as_frame: bool = False, with_headers: bool = False,
                      now: Any = None) -> Any:
    """Reads a previous-version .csv file (either layout) as read_qev reads a .qev file. The
    time is the date and time the file gives (a file without a header line gives times of
    day only: they fall on the first day of the month of `now`, default today); elapsed
    counts from its header."""
    samples, headers = _qev._read_previous_csv(_os.fspath(path), now)
    return _result(samples, headers, as_frame, with_headers)


def _result(samples: _np.ndarray, headers: list, as_frame: bool, with_headers: bool) -> Any:
    data = _frame(samples, headers) if as_frame else samples
    return (data, headers) if with_headers else data


def _column(data: Any, name: str) -> Optional[_np.ndarray]:
    if isinstance(data, _np.ndarray):
        return _np.asarray(data[name]) if data.dtype.names and name in data.dtype.names else None
    if hasattr(data, "index") and name == "time" and getattr(data.index, "name", None) == "time":
        return _np.asarray(data.index.values)
    if isinstance(data, Mapping) or hasattr(data, "columns"):
        return _np.asarray(data[name]) if name in data else None
    raise TypeError("samples: a structured array, a DataFrame or a mapping of columns")


def write_qev(path: PathLike, samples: Any, headers: Optional[Sequence[Any]] = None, *,
              serial: str = "") -> None:
    """Writes samples as a .qev file the window opens, as the window saves a recording (the
    recording document's save: `path` is replaced only once everything is written). samples: what read_qev returns (a structured array or DataFrame), or any
    mapping of columns T1, R1, T2, R2 with time (datetime64) and/or elapsed (seconds) and
    optionally segment. headers: a SegmentHeader (or (start, serial)) per segment; without
    them a segment begins at its first sample's time less its time into the segment (now
    when there are no times), named `serial`. A file read by read_qev is written back as the
    program wrote it."""
    time = _column(samples, "time")
    if time is not None:
        time = time.astype("datetime64[us]").astype(_np.int64)
    values = [_column(samples, name) for name in ("T1", "R1", "T2", "R2")]
    if any(v is None for v in values):
        raise ValueError("samples need the columns T1, R1, T2 and R2")
    elapsed = _column(samples, "elapsed")
    segment = _column(samples, "segment")
    if headers is None and hasattr(samples, "attrs"):
        headers = samples.attrs.get("headers")
    pairs = [(h[0], h[1] or serial) for h in (headers or [])]
    if not pairs:
        pairs = [(None, serial)]
    _qev._write_qev(_os.fspath(path), time, elapsed, segment, values, pairs)


def find_stretches(time: Any, stable: Sequence[Any], along: Sequence[Any] = (), *,
                   window: float = 300, max_deviation: float = 0.002, max_drift: float = 0.001,
                   max_gap: float = 60, min_points: int = 5) -> list:
    """The stable stretches of a recording, as the chart's Stretches panel finds them: where
    every channel in `stable` stays within max_deviation (sample standard deviation) and
    max_drift per minute over at least `window` seconds, with no gap longer than max_gap
    seconds and at least min_points points per window. `time`: datetime64 values or seconds;
    each channel an array of the same length (NaN: no value). Each Stretch gives its start
    and end (as `time` gives them) and the statistics of the stable channels and of the
    channels in `along` (measured over the stretch only, a resistance beside its
    temperature)."""
    time = _np.asarray(time)
    dates = _np.issubdtype(time.dtype, _np.datetime64)
    seconds = time.astype("datetime64[us]").astype(_np.int64) / 1e6 if dates \
        else time.astype(_np.float64)
    if dates:
        seconds[_np.isnat(time)] = _np.nan
    found = _qev._find_stretches(seconds, [_np.asarray(c, dtype=_np.float64) for c in stable],
                                 [_np.asarray(c, dtype=_np.float64) for c in along],
                                 window, max_deviation, max_drift, max_gap, min_points)
    if not dates:
        return found
    unit = _np.timedelta64(1, "us")
    return [Stretch(_np.datetime64(0, "us") + round(s.start * 1e6) * unit,
                    _np.datetime64(0, "us") + round(s.end * 1e6) * unit, s.stable, s.along)
            for s in found]


@_atexit.register
def _shutdown() -> None:
    # Every session ends before the device library does.
    for thermometer in list(_open):
        thermometer.close()
    _qev._shutdown()
