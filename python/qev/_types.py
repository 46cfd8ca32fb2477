# SPDX-License-Identifier: GPL-3.0-or-later
"""The records and exceptions of the package qev (re-exported by qev itself)."""

from __future__ import annotations

import datetime
from typing import NamedTuple, Optional, Tuple, Union

__all__ = [
    "Measurement", "Settings", "Filters", "Factors", "ReferenceCorrection", "ScriptInfo",
    "ThermometerInfo", "SegmentHeader", "ChannelStatistics", "Stretch", "PointError",
    "FitResult", "DeviceError", "NoThermometer", "ThermometerGone", "TransferFailed",
    "BadAnswer", "DeviceRefused", "DeviceTimeout", "AnswerTooLong", "MalformedReport",
    "ScriptWontStop", "FlashParametersUnknown", "ScriptTooLarge", "ThermometerBusy",
    "AccessDenied", "InvalidValue", "FileFormatError",
]

# A value the thermometer sends as text: a number when it reads as one, else its own words.
DeviceNumber = Union[int, float, str]


class Measurement(NamedTuple):
    """One measurement: when it was taken (a naive local datetime) and the four values.

    T1 and T2 are temperatures in the thermometer's unit (°C or °F, Settings.unit), R1 and R2
    the sensors' resistances in ohms. NaN means no value (no sensor, not a number)."""

    time: datetime.datetime
    T1: float
    R1: float
    T2: float
    R2: float


class Settings(NamedTuple):
    """The thermometer's general settings (Thermometer.settings, set_settings).

    sample_time and log_time are seconds (1..3600), shutdown_time minutes (0..64800), unit
    "C" or "F", decimals 1..3; script_autostart and filter are switches."""

    sample_time: DeviceNumber
    log_time: DeviceNumber
    shutdown_time: DeviceNumber
    unit: str
    decimals: DeviceNumber
    script_autostart: Union[bool, str]
    filter: Union[bool, str]


class Filters(NamedTuple):
    """The input filter of each channel: length (samples, 1..100), threshold (°C, >= 0)."""

    length1: DeviceNumber
    length2: DeviceNumber
    threshold1: DeviceNumber
    threshold2: DeviceNumber


class Factors(NamedTuple):
    """Callendar-van Dusen factors: R0 (ohms), A, B, C."""

    r0: DeviceNumber
    a: DeviceNumber
    b: DeviceNumber
    c: DeviceNumber


class ReferenceCorrection(NamedTuple):
    """The correction of the internal reference resistor: R = k * raw + b (b in ohms)."""

    k: DeviceNumber
    b: DeviceNumber


class ScriptInfo(NamedTuple):
    """The stored script: its size in bytes, whether it runs, its error code."""

    size: DeviceNumber
    running: Union[bool, str]
    error: DeviceNumber


class ThermometerInfo(NamedTuple):
    """A thermometer qev.thermometers() found.

    node is its hidraw node (None on the simulated bus); accessible says whether this user
    may read and write it (the udev rule gives the user at the computer access); busy whether
    a program has it in use, holder which one ("qevctl, pid 4711", "this process"; None when
    not busy or the system does not tell)."""

    serial: str
    node: Optional[str]
    accessible: bool
    busy: bool
    holder: Optional[str]


class SegmentHeader(NamedTuple):
    """A segment header of a recording: when the segment began and the thermometer's serial
    number ("" in files that do not name it)."""

    start: Optional[datetime.datetime]
    serial: str


class ChannelStatistics(NamedTuple):
    """A channel over a stretch: finite points, mean, sample standard deviation and the
    least-squares drift per minute (NaN where there are too few points)."""

    count: int
    mean: float
    deviation: float
    drift: float


class Stretch(NamedTuple):
    """A stable stretch: its first and last time (the unit of the times given) and the
    statistics of the channels that had to be stable and of those measured along."""

    start: object
    end: object
    stable: Tuple[ChannelStatistics, ...]
    along: Tuple[ChannelStatistics, ...]


class PointError(NamedTuple):
    """A calibration point's error: its index, t std, and delta = t std minus the temperature
    the new factors give for its resistance (°C)."""

    index: int
    standard: float
    delta: float


class FitResult(NamedTuple):
    """The calculator's Calculate: the new factors as it writes them (R0 to four decimals,
    A, B, C to six significant digits; `texts` are those texts), the unrounded fit, every
    point's error measured with the written factors, and the largest |delta| with its point
    (None when the new factors give no temperature for a point)."""

    factors: Factors
    texts: Tuple[str, str, str, str]
    fitted: Factors
    points: list
    max_error: Optional[float]
    max_error_index: Optional[int]


class DeviceError(Exception):
    """A request the thermometer or the device library failed.

    code is the session's result code (1 to 11, as qevctl exits with 10 + code), operation
    what was asked ("script write"), device_text the thermometer's own words when it refused
    ("error: no script"; empty otherwise)."""

    code: int = 0
    meaning = "the request failed"

    def __init__(self, message: str, code: int, operation: str = "", device_text: str = ""):
        super().__init__(message)
        self.code = code
        self.operation = operation
        self.device_text = device_text


class NoThermometer(DeviceError):
    """No thermometer to open: none connected, none with the serial number, or more than one
    and none named."""

    meaning = "no such thermometer"


class ThermometerGone(DeviceError):
    """Result 1: the thermometer is gone (unplugged) or was never there."""

    meaning = "the thermometer is gone"


class TransferFailed(DeviceError):
    """Result 2: a system call of the transfer failed."""

    meaning = "a system call failed"


class BadAnswer(DeviceError):
    """Result 3: the thermometer's answer was not acceptable (not "ok", too few fields, a
    count that is no number), or the library refused a parameter."""

    meaning = "invalid parameter or unacceptable answer"


class DeviceRefused(BadAnswer):
    """Result 3 with the thermometer's own refusal in device_text ("error: no script")."""

    meaning = "the thermometer refused"


class DeviceTimeout(DeviceError, TimeoutError):
    """Result 4: no complete answer within the time-out (2 s)."""

    meaning = "no answer within the time-out"


class AnswerTooLong(DeviceError):
    """Result 5: the answer was longer than 51,200 bytes."""

    meaning = "the answer was too long"


class MalformedReport(DeviceError):
    """Result 6: a report of the answer had an invalid length."""

    meaning = "malformed report"


class ScriptWontStop(DeviceError):
    """Result 7: the script did not stop within 20 polls; nothing was written or erased."""

    meaning = "the script cannot be stopped"


class FlashParametersUnknown(DeviceError):
    """Result 8: the flash's page count or page size is no number."""

    meaning = "the flash parameters are unknown"


class ScriptTooLarge(DeviceError):
    """Result 9: the script does not fit into the flash; nothing was written."""

    meaning = "the script is too large"


class ThermometerBusy(DeviceError):
    """Result 10: the thermometer is in use (in this process: already open)."""

    meaning = "the thermometer is busy"


class AccessDenied(DeviceError, PermissionError):
    """Result 11: this user may not read and write the thermometer (install the udev rule)."""

    meaning = "no access to the thermometer"


_error_classes = {
    1: ThermometerGone, 2: TransferFailed, 3: BadAnswer, 4: DeviceTimeout, 5: AnswerTooLong,
    6: MalformedReport, 7: ScriptWontStop, 8: FlashParametersUnknown, 9: ScriptTooLarge,
    10: ThermometerBusy, 11: AccessDenied,
}


def _device_error(code: int, operation: str, device_text: bytes, message: str) -> DeviceError:
    """The exception of a failed request (the compiled module raises what this returns)."""
    text = device_text.decode("utf-8", "surrogateescape")
    if message and operation == "open" and code in (1,):
        cls: type = NoThermometer
    elif code == 3 and text:
        cls = DeviceRefused
    else:
        cls = _error_classes.get(code, DeviceError)
    if not message:
        message = f"{operation}: {cls.meaning}"
        if text:
            message += f": {text}"
        message += f" (result {code})"
    return cls(message, code, operation, text)


class InvalidValue(ValueError):
    """A value the thermometer would not take, refused before anything was sent: field names
    it, allowed says what it allows ("a whole number from 1 to 3600")."""

    def __init__(self, message: str, field: str, allowed: str):
        super().__init__(message)
        self.field = field
        self.allowed = allowed


class FileFormatError(ValueError):
    """A data file that cannot be read: line is the zero-based line, code the reader's error
    code (1: fewer than six fields, 2: day or time not convertible, 3: other; 0: no usable
    header or a line too long)."""

    def __init__(self, message: str, line: int, code: int):
        super().__init__(message)
        self.line = line
        self.code = code
