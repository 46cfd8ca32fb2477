# SPDX-License-Identifier: GPL-3.0-or-later
"""Recordings as numpy arrays: read_qev and read_previous_csv give what the core reader gives,
with absolute times from the segment headers; write_qev writes what the program writes."""

import datetime
import subprocess

import numpy as np
import pytest

import qev
from conftest import tool

KEPT_QEV = ["two_samples.qev", "empty_lines.qev", "inf_r1.qev"]
KEPT_CSV = ["previous_a.csv", "previous_b.csv"]


def core_points(path, previous=False):
    """What the core reader hands its sink: rows of x, T1, R1, T2, R2."""
    args = [tool("QEV_TEST_CORE_POINTS")] + (["--previous"] if previous else []) + [str(path)]
    lines = subprocess.run(args, check=True, capture_output=True, text=True).stdout.splitlines()
    # The last line names the layout. An infinite value ("inf" in the file) is no value, NaN,
    # in read_qev's arrays.
    rows = np.array([[float(v) for v in line.split()] for line in lines[:-1]]).reshape(-1, 5)
    rows[:, 1:][np.isinf(rows[:, 1:])] = np.nan
    return rows


@pytest.mark.parametrize("name", KEPT_QEV)
def test_read_qev_gives_what_the_core_reader_gives(data_folder, name):
    data = qev.read_qev(data_folder / name)
    expected = core_points(data_folder / name)
    assert len(data) == len(expected) > 0
    np.testing.assert_array_equal(data["elapsed"], expected[:, 0])
    for i, channel in enumerate(("T1", "R1", "T2", "R2")):
        # The recording keeps floats; read_qev gives the shortest decimal of each (the file's
        # own digits), which is that float again.
        np.testing.assert_array_equal(data[channel].astype(np.float32),
                                      expected[:, i + 1].astype(np.float32))


@pytest.mark.parametrize("name", KEPT_CSV)
def test_read_previous_csv_gives_what_the_core_reader_gives(data_folder, name):
    now = datetime.datetime(2026, 12, 14, 9, 30, 5)
    data = qev.read_previous_csv(data_folder / name, now=now)
    expected = core_points(data_folder / name, previous=True)
    assert len(data) == len(expected) > 0
    for i, channel in enumerate(("T1", "R1", "T2", "R2")):
        np.testing.assert_array_equal(data[channel].astype(np.float32),
                                      expected[:, i + 1].astype(np.float32))
    # The previous version's times are the file's own dates and times (a file without a
    # header: times of day on day 1 of the month of `now`).
    times = data["time"].astype(datetime.datetime)
    if name == "previous_b.csv":
        assert {(t.year, t.month, t.day) for t in times} == {(2026, 12, 1)}
    seconds_of_day = [t.hour * 3600 + t.minute * 60 + t.second for t in times]
    assert seconds_of_day == (expected[:, 0] % 86400).tolist()


def test_absolute_times_follow_each_segment_header(tmp_path):
    path = tmp_path / "segments.qev"
    path.write_bytes(
        b"1;00:00:00;   20.0000; 107.00000;   20.0000; 107.00000\r\n"
        b">14/12/2026 09:30:05 QEV00417\r\n"
        b"1;00:00:01;   21.5432; 108.41234;   21.6001; 108.43567\r\n"
        b"2;00:00:02;   21.5433; 108.41240;   21.6002; 108.43571\r\n"
        b">16/12/2026 11:00:00 QEV00532\r\n"
        b"2;00:00:05;   22.0000;       nan;       nan;       nan\r\n")
    data, headers = qev.read_qev(path, with_headers=True)
    assert headers == [
        qev.SegmentHeader(datetime.datetime(2026, 12, 14, 9, 30, 5), "QEV00417"),
        qev.SegmentHeader(datetime.datetime(2026, 12, 16, 11, 0, 0), "QEV00532")]
    assert data["segment"].tolist() == [-1, 0, 0, 1]
    assert np.isnat(data["time"][0])
    # A segment goes on from where the recording stood when it began (a day and 2 s for the
    # second one): its samples lie after its header by their time since then.
    assert data["time"][1:].astype(datetime.datetime).tolist() == [
        datetime.datetime(2026, 12, 14, 9, 30, 6), datetime.datetime(2026, 12, 15, 9, 30, 7),
        datetime.datetime(2026, 12, 16, 11, 0, 3)]


def test_a_data_frame_is_indexed_by_time(data_folder):
    pytest.importorskip("pandas")
    frame = qev.read_qev(data_folder / "two_samples.qev", as_frame=True)
    data = qev.read_qev(data_folder / "two_samples.qev")
    assert list(frame.columns) == ["elapsed", "T1", "R1", "T2", "R2", "segment"]
    assert (frame.index.values == data["time"].astype("datetime64[ns]")).all()
    assert frame.attrs["headers"][0].serial == ""


@pytest.mark.parametrize("name, line, code", [
    ("three_fields_line5.qev", 5, 1),
    ("day_x_line3.qev", 3, 2),
])
def test_files_the_reader_refuses(data_folder, name, line, code):
    with pytest.raises(qev.FileFormatError) as raised:
        qev.read_qev(data_folder / name)
    assert (raised.value.line, raised.value.code) == (line, code)


def test_a_file_that_cannot_be_read(tmp_path):
    with pytest.raises(OSError):
        qev.read_qev(tmp_path / "missing.qev")
    with pytest.raises(OSError):
        qev.read_qev(tmp_path)  # a folder is no data file


@pytest.mark.parametrize("as_frame", [False, True])
def test_write_qev_writes_back_what_the_program_wrote(data_folder, tmp_path, as_frame):
    if as_frame:
        pytest.importorskip("pandas")
    original = data_folder / "two_samples.qev"
    copy = tmp_path / "copy.qev"
    qev.write_qev(copy, qev.read_qev(original, as_frame=as_frame))
    assert copy.read_bytes() == original.read_bytes()


def test_write_qev_from_columns(tmp_path):
    start = np.datetime64("2026-12-14T09:30:05")
    path = tmp_path / "columns.qev"
    qev.write_qev(path, {"time": start + np.arange(3) * np.timedelta64(1, "s"),
                         "T1": [21.5, 21.6, np.nan], "R1": [108.4, 108.5, 108.6],
                         "T2": [21.7, 21.8, 21.9], "R2": [108.7, 108.8, 108.9]},
                  serial="QEV00417")
    assert path.read_bytes() == (
        b">14/12/2026 09:30:05 QEV00417\r\n"
        b"1;00:00:00;   21.5000; 108.40000;   21.7000; 108.70000\r\n"
        b"1;00:00:01;   21.6000; 108.50000;   21.8000; 108.80000\r\n"
        b"1;00:00:02;       nan; 108.60000;   21.9000; 108.90000\r\n")
    times = qev.read_qev(path)["time"]
    np.testing.assert_array_equal(times, start + np.arange(3) * np.timedelta64(1, "s"))
    with pytest.raises(ValueError, match="T1, R1, T2 and R2"):
        qev.write_qev(path, {"T1": [1.0]})
