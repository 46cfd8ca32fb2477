# SPDX-License-Identifier: GPL-3.0-or-later
"""The thermometer through the package: the session's requests, their errors with their result
codes, long transfers with progress and the GIL released, streams and recordings."""

import datetime
import math
import os
import subprocess
import threading
import time

import numpy as np
import pytest

import qev


def test_measure_gives_the_four_values_at_the_clock_time(virtual, clock):
    with qev.Thermometer("TST00001", simulate=True, clock=clock) as t:
        m = t.measure()
    assert isinstance(m, qev.Measurement)
    assert m.time == datetime.datetime(2026, 12, 14, 9, 30, 5)
    # The virtual thermometer's sensors sit near 22.4 and 22.95 °C (Pt100 near 108.8 ohms).
    assert 22 < m.T1 < 23 and 108 < m.R1 < 110 and 22 < m.T2 < 23.5 and 108 < m.R2 < 110
    # As the device wrote them (4 and 5 decimals), not the float's expansion.
    assert round(m.T1, 4) == m.T1 and round(m.R1, 5) == m.R1


def test_settings_filters_factors_and_correction_round_trip(thermometer):
    t = thermometer
    t.set_settings(sample_time=2, unit="F", filter=True)
    assert t.settings == qev.Settings(2, 60, 0, "F", 3, False, True)
    t.set_filters(length2=20, threshold1=0.25)
    assert t.filters == qev.Filters(10, 20, 0.25, 0.5)
    t.set_factors(2, qev.Factors(99.9768, 3.90791e-3, -5.7804e-7, -4.1647e-12))
    assert t.factors(2) == pytest.approx((99.9768, 3.90791e-3, -5.7804e-7, -4.1647e-12))
    assert t.factors(1) == qev.cvd.start_factors
    assert t.set_reference_correction(1.00001, 0.002) == (1.00001, 0.002)
    assert t.reference_correction == (1.00001, 0.002)
    assert t.reset_reference_correction() == (1.0, 0.0)


@pytest.mark.parametrize("call, field", [
    (lambda t: t.set_settings(sample_time=0), "sample_time"),
    (lambda t: t.set_settings(unit="K"), "unit"),
    (lambda t: t.set_filters(length1=101), "length1"),
    (lambda t: t.set_filters(threshold2=-1), "threshold2"),
    (lambda t: t.set_factors(1, (100, "x", 0, 0)), "A"),
    (lambda t: t.factors(3), "channel"),
    (lambda t: t.correct_reference(1, "1e40"), "resistance"),
    (lambda t: t.set_reference_correction("one", 0), "k"),
    (lambda t: t.script.send("stop\nscript erase"), "line"),
])
def test_values_the_thermometer_would_not_take_are_refused_before_sending(thermometer, call,
                                                                         field):
    before = thermometer.settings
    with pytest.raises(qev.InvalidValue) as raised:
        call(thermometer)
    assert raised.value.field == field and raised.value.allowed
    assert thermometer.settings == before


def test_unknown_setting_names_are_refused(thermometer):
    with pytest.raises(TypeError, match="sample_time"):
        thermometer.set_settings(sampletime=2)


@pytest.mark.parametrize("prepare, call, error, code, device_text", [
    (None, lambda t: t.script.start(), qev.DeviceRefused, 3, "error: no script"),
    (lambda v: v.set_fault("no_answer"), lambda t: t.measure(), qev.DeviceTimeout, 4, ""),
    (lambda v: v.set_fault("oversized_report"), lambda t: t.measure(), qev.MalformedReport, 6,
     ""),
    (lambda v: v.unplug(), lambda t: t.measure(), qev.ThermometerGone, 1, ""),
    (lambda v: v.set_flash(1, 16), lambda t: t.script.write(bytes(100)), qev.ScriptTooLarge, 9,
     ""),
])
def test_failures_raise_their_class_with_the_result_code(virtual, thermometer, prepare, call,
                                                         error, code, device_text):
    if prepare:
        prepare(virtual)
    with pytest.raises(error) as raised:
        call(thermometer)
    assert raised.value.code == code
    assert raised.value.device_text == device_text
    assert isinstance(raised.value, qev.DeviceError)
    assert f"(result {code})" in str(raised.value)


def test_a_script_that_will_not_stop_is_left_as_it_is(virtual, thermometer):
    thermometer.script.write(b"\x01\x02\x03")
    thermometer.script.start()
    virtual.set_script_refuses_stop(True)
    with pytest.raises(qev.ScriptWontStop) as raised:
        thermometer.script.write(b"\x04\x05")
    assert raised.value.code == 7
    assert virtual.script == b"\x01\x02\x03"


def test_a_thermometer_is_open_once(thermometer):
    with pytest.raises(qev.ThermometerBusy) as raised:
        qev.Thermometer("TST00001", simulate=True)
    assert raised.value.code == 10
    assert [(i.serial, i.busy, i.holder) for i in qev.thermometers()] == \
        [("TST00001", True, "this process")]


def test_no_thermometer_names_what_is_there(virtual):
    qev.sim.plug("TST00002")
    assert [i.serial for i in qev.thermometers()] == ["TST00001", "TST00002"]
    with pytest.raises(qev.NoThermometer, match="TST00001, TST00002"):
        qev.Thermometer()
    with pytest.raises(qev.NoThermometer, match="TST00009"):
        qev.Thermometer("TST00009", simulate=True)


def test_another_program_holding_the_thermometer_makes_it_busy(tmp_path):
    qevctl = __import__("conftest").tool("QEV_TEST_QEVCTL")
    env = dict(os.environ, QEV_SIM_FLASH=str(tmp_path), QEV_SIM_LATENCY="0")
    other = subprocess.Popen([qevctl, "--simulate=BSY00001", "record", "-o",
                              str(tmp_path / "other.qev"), "-i", "0.05", "--duration", "60"],
                             env=env, stderr=subprocess.DEVNULL)
    try:
        qev.sim.plug("BSY00001", flash_file=str(tmp_path / "BSY00001.flash"))
        deadline = time.monotonic() + 20
        while not qev.thermometers()[0].busy and time.monotonic() < deadline:
            time.sleep(0.05)
        info = qev.thermometers()[0]
        assert info.busy and "qevctl" in info.holder
        with pytest.raises(qev.ThermometerBusy, match="qevctl"):
            qev.Thermometer("BSY00001")
    finally:
        other.terminate()
        other.wait()
    # Once the other program has ended, it is this one's.
    with qev.Thermometer("BSY00001") as t:
        assert not math.isnan(t.measure().T1)


def test_a_10000_byte_script_round_trip_with_progress(virtual, thermometer):
    virtual.set_flash(64, 256)
    script = np.random.default_rng(7).integers(0, 256, 10000, dtype=np.uint8).tobytes()
    written, read = [], []
    thermometer.script.write(script, progress=written.append)
    assert virtual.script == script
    assert thermometer.script.read(progress=read.append) == script
    assert thermometer.script.verify(script)
    assert not thermometer.script.verify(script[:-1] + b"\x00")
    assert thermometer.script.info() == (10000, False, 0)
    for steps in (written, read):
        assert steps == sorted(steps) and steps[-1] >= 100 and len(steps) > 10


def test_the_gil_is_released_during_a_long_transfer(virtual, thermometer):
    virtual.set_flash(64, 256)
    virtual.set_latency(0.001)  # 705 exchanges of at least 1 ms
    stamps = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            stamps.append(time.monotonic())
            time.sleep(0.001)

    other = threading.Thread(target=tick)
    other.start()
    try:
        start = time.monotonic()
        # No callback: the caller's thread runs no Python code until the upload has ended.
        thermometer.script.write(bytes(10000))
        end = time.monotonic()
    finally:
        stop.set()
        other.join()
    # The other thread ran on through the upload: most of its 20 ms slices saw it (none
    # would if the upload held the GIL).
    slices = int((end - start) / 0.02)
    seen = {int((s - start) / 0.02) for s in stamps if start <= s < start + slices * 0.02}
    assert slices >= 20 and len(seen) > slices / 2


def test_an_exception_from_the_progress_callback_ends_a_download(virtual, thermometer):
    virtual.set_flash(64, 256)
    thermometer.script.write(bytes(range(256)) * 20)

    def stop(percent):
        raise RuntimeError(f"stopped at {percent}")

    with pytest.raises(RuntimeError, match="stopped at"):
        thermometer.script.read(progress=stop)
    assert thermometer.script.info().size == 5120


def test_log_as_structured_array_and_cleared(virtual, thermometer):
    virtual.set_log([(21.5, 22.25), (21.625, float("inf")), (21.75, 22.5)], decimals=3)
    log = thermometer.read_log()
    assert log.dtype.names == ("elapsed", "T1", "T2")
    # Spaced by the thermometer's logging step (60 s by default).
    assert log["elapsed"].tolist() == [0, 60, 120]
    assert log["T1"].tolist() == [21.5, 21.625, 21.75]
    assert log["T2"][0] == 22.25 and math.isnan(log["T2"][1])
    assert thermometer.read_log(step=5)["elapsed"].tolist() == [0, 5, 10]
    assert thermometer.read_log_text().split() == ["21.500", "22.250", "21.625", "inf",
                                                   "21.750", "22.500"]
    thermometer.clear_log()
    assert len(thermometer.read_log()) == 0


def test_stream_paces_by_the_clock(virtual, clock):
    with qev.Thermometer("TST00001", simulate=True, clock=clock) as t:
        times = [m.time for m in t.stream(10, count=4)]
    start = datetime.datetime(2026, 12, 14, 9, 30, 5)
    assert times == [start + datetime.timedelta(seconds=10 * i) for i in range(4)]


def test_record_writes_a_qev_file_the_readers_take(tmp_path, clock):
    virtual = qev.sim.plug("TST00003", clock=clock, bath=[50], time_constant=0, bath_start=0)
    path = tmp_path / "run.qev"
    seen = []
    with qev.Thermometer("TST00003", simulate=True, clock=clock) as t:
        summary = t.record(path, duration=60, interval=10, on_sample=seen.append)
    assert summary == {"path": str(path), "samples": 6}
    assert virtual.seconds == pytest.approx(50)
    data, headers = qev.read_qev(path, with_headers=True)
    assert headers == [qev.SegmentHeader(datetime.datetime(2026, 12, 14, 9, 30, 5), "TST00003")]
    assert data["elapsed"].tolist() == [0, 10, 20, 30, 40, 50]
    assert [m.time for m in seen] == data["time"].astype(datetime.datetime).tolist()
    assert data["T2"] == pytest.approx(50, abs=0.2)
    # A recording never replaces a file.
    with qev.Thermometer("TST00003", simulate=True, clock=clock) as t:
        with pytest.raises(OSError):
            t.record(path, duration=10)
    assert len(qev.read_qev(path)) == 6


def test_closed_thermometer(virtual):
    t = qev.Thermometer("TST00001", simulate=True)
    t.close()
    assert t.closed
    with pytest.raises(ValueError, match="closed"):
        t.measure()
    # Closing frees it for the next one.
    with qev.Thermometer("TST00001", simulate=True) as again:
        assert again.serial == "TST00001"


def test_a_script_runs_answers_stops_and_goes(virtual, thermometer):
    script = thermometer.script
    script.write(b"\x10\x20\x30")
    script.start()
    assert script.info().running is True
    assert script.send("hello") == "echo: hello\r\n"
    script.stop()
    assert script.info() == (3, False, 0)
    script.erase()
    assert script.info().size == 0 and virtual.script == b""
    with pytest.raises(qev.DeviceRefused, match="script not running"):
        script.send("hello")


def test_the_reference_is_corrected_against_a_known_resistance(thermometer):
    before = thermometer.measure().R1
    correction = thermometer.correct_reference(1, round(before * 1.0001, 5))
    # One point: a pure scale, k = R / raw.
    assert correction.k == pytest.approx(1.0001, abs=2e-5) and correction.b == 0
    assert thermometer.reference_correction == correction


def test_the_process_environment_stays_as_it_was(virtual):
    # The library reads its backend from the environment; a program the script starts must
    # not inherit the choice.
    libc = __import__("ctypes").CDLL(None)
    libc.getenv.restype = __import__("ctypes").c_char_p
    before = libc.getenv(b"QEV_BACKEND"), libc.getenv(b"QEV_SIM_DEVICES")
    with qev.Thermometer("TST00001", simulate="TST00001"):
        pass
    assert (libc.getenv(b"QEV_BACKEND"), libc.getenv(b"QEV_SIM_DEVICES")) == before
