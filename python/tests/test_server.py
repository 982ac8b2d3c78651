"""scopeserver with a real SCPI client: PyVISA over its pure-Python backend,
against the server on the simulator, started here on a free port."""

import os
import re
import signal
import socket
import subprocess
import threading
import time
from pathlib import Path

import numpy as np
import pytest

pyvisa = pytest.importorskip("pyvisa")

CHECKOUT = Path(__file__).resolve().parents[2]


def server_path():
    candidates = [os.environ.get("SCOPESERVER")]
    if os.environ.get("SCOPEKIT_LIBRARY_PATH"):
        candidates.append(Path(os.environ["SCOPEKIT_LIBRARY_PATH"]) / "apps" / "scopeserver")
    candidates.append(CHECKOUT / "build" / "default" / "apps" / "scopeserver")
    for candidate in candidates:
        if candidate and Path(candidate).is_file():
            return str(candidate)
    pytest.skip("scopeserver is not built")


class Server:
    def __init__(self, *options):
        self.process = subprocess.Popen(
            [server_path(), "--sim", "--port", "0", *options],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        first = self.process.stdout.readline()
        found = re.search(r"on (\S+) port (\d+)", first)
        assert found, first + self.process.stderr.read()
        self.address, self.port = found.group(1), int(found.group(2))

    def open(self, manager):
        resource = manager.open_resource(
            f"TCPIP::127.0.0.1::{self.port}::SOCKET",
            read_termination="\n", write_termination="\n", timeout=10000)
        return resource

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        out, err = self.process.communicate(timeout=10)
        return self.process.returncode, out, err


@pytest.fixture(scope="module")
def server():
    running = Server()
    yield running
    code, out, err = running.stop()
    assert code == 0, err
    assert "stopped" in out


@pytest.fixture(scope="module")
def manager():
    visa = pyvisa.ResourceManager("@py")
    yield visa
    visa.close()


@pytest.fixture
def scope(server, manager):
    instrument = server.open(manager)
    instrument.write("*RST;*CLS")
    yield instrument
    instrument.close()


def errors(instrument):
    entries = []
    while True:
        entry = instrument.query(":SYST:ERR?")
        if entry.startswith("0,"):
            return entries
        entries.append(entry)


def test_listens_on_loopback_only_by_default(server):
    assert server.address == "127.0.0.1"


def test_identity(scope):
    maker, model, device, fpga = scope.query("*IDN?").split(",")
    assert maker == "scope"
    assert "simulated" in model
    assert device.isdigit() and fpga.isdigit()


@pytest.mark.parametrize("command, query, answer", [
    (":CHAN1:SCAL 200mV", ":CHAN1:SCAL?", "0.2"),
    (":CHANnel2:COUPling AC", ":CHAN2:COUP?", "AC"),
    (":CHAN1:OFFS -0.25", ":CHAN1:OFFS?", "-0.25"),
    (":CHAN2:PROB 10", ":CHAN2:SCAL?", "5"),
    (":CHAN2:DISP OFF", ":CHAN2:DISP?", "0"),
    (":TIMebase:SCALe 100us", ":TIM:SCAL?", "0.0001"),
    (":TIM:POS 10", ":TIM:POS?", "10"),
    (":ACQ:POIN MAX", ":ACQ:POIN?", "32768"),
    (":ACQ:TYPE AVER;COUN 4", ":ACQ:TYPE?;COUN?", "AVER;4"),
    (":TRIG:SOUR CHAN2", ":TRIG:SOUR?", "CHAN2"),
    (":TRIG:SLOP NEG", ":TRIG:SLOP?", "NEG"),
    (":TRIG:LEV 0.5", ":TRIG:LEV?", "0.5"),
    (":TRIG:SWE SING", ":TRIG:SWE?", "SING"),
    (":WAV:FORM WORD", ":WAV:FORM?", "WORD"),
])
def test_set_and_query_each_subsystem(scope, command, query, answer):
    scope.write(command)
    assert scope.query(query) == answer
    assert errors(scope) == []


def read_waveform(scope):
    fields = scope.query(":WAV:PRE?").split(",")
    assert len(fields) == 10
    codes = scope.query_binary_values(":WAV:DATA?", datatype="B", container=np.array,
                                      header_fmt="ieee")
    y_increment, y_origin, y_reference = (float(f) for f in fields[7:10])
    return int(fields[2]), (codes - y_reference) * y_increment + y_origin, y_increment


def test_digitized_sine_reads_as_one_volt_peak(scope):
    scope.write(":DIG")
    assert scope.query("*OPC?") == "1"
    points, volts, count = read_waveform(scope)
    assert points == len(volts) == 10240
    assert volts.max() == pytest.approx(1.0, abs=count)
    assert volts.min() == pytest.approx(-1.0, abs=count)


def test_frequency_within_a_tenth_of_a_percent(scope):
    scope.write(":DIG")
    assert float(scope.query(":MEAS:FREQ? CHAN1")) == pytest.approx(1000, rel=1e-3)
    assert float(scope.query(":MEAS:FREQ? CHAN2")) == pytest.approx(5000, rel=1e-3)


@pytest.mark.parametrize("command, code", [
    (":NOT:A:COMMAND", -113),
    (":CHAN3:SCAL 1", -114),
    (";;", -102),
    (":CHAN1:SCAL 'big'", -104),
    (":CHAN1:COUP AC,DC", -108),
    (":CHAN1:SCAL", -109),
    (":CHAN1:SCAL 1Hz", -131),
    (":CHAN1:SCAL 50", -222),
    (":TRIG:SWE SOMETIMES", -224),
])
def test_error_queue_after_each_kind_of_bad_command(scope, command, code):
    before = scope.query(":SYST:SET?")
    scope.write(command)
    queued = errors(scope)
    assert len(queued) == 1 and int(queued[0].split(",")[0]) == code, queued
    assert scope.query(":SYST:SET?") == before


def test_measurement_without_a_capture_is_not_a_number(server, manager):
    fresh = Server()
    try:
        instrument = fresh.open(manager)
        assert float(instrument.query(":MEAS:VPP?")) == pytest.approx(9.91e37)
        assert errors(instrument)[0].startswith("205,")
        instrument.close()
    finally:
        assert fresh.stop()[0] == 0


def test_two_clients_at_once(server, manager):
    first, second = server.open(manager), server.open(manager)
    try:
        first.write("*RST")
        failures = []

        def capture_loop():
            for _ in range(20):
                first.write(":DIG")
                points, volts, count = read_waveform(first)
                if points != 10240 or abs(volts.max() - 1) > count:
                    failures.append((points, volts.max()))

        def query_loop():
            for i in range(200):
                if second.query("*IDN?").split(",")[0] != "scope":
                    failures.append(i)
                second.write(":NOPE")
                if second.query(":SYST:ERR:COUN?") != "1":
                    failures.append(i)
                second.write("*CLS")

        threads = [threading.Thread(target=capture_loop), threading.Thread(target=query_loop)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        assert failures == []
        assert errors(first) == []
    finally:
        first.close()
        second.close()


def test_idle_client_is_dropped():
    idle = Server("--idle", "0.05")
    try:
        with socket.create_connection(("127.0.0.1", idle.port), timeout=10) as client:
            client.sendall(b"*OPC?\n")
            assert client.recv(16) == b"1\n"
            # Nothing more is sent: the server closes the connection.
            assert client.recv(16) == b""
    finally:
        code, _, err = idle.stop()
        assert code == 0
        assert "idle timeout" in err


def test_eight_clients_with_two_thousand_commands_each(server):
    """Mixed commands and queries, pipelined fifty lines at a time: every reply
    is the right one for its client, and none is lost."""
    clients, lines_each, batch = 8, 2000, 50
    failures = []

    def expected(client, i):
        channel = f"CHAN{client % 2 + 1}"
        kinds = [
            ("*IDN?", lambda r: r.startswith("scope,")),
            (f":WAV:SOUR {channel};:WAV:SOUR?", lambda r: r == channel),
            (":NOPE;:SYST:ERR?", lambda r: r.startswith("-113,")),
            (":CHAN1:SCAL?;:TIM:POS?", lambda r: r == "0.5;50"),
            (":SYST:ERR:COUN?;*OPC?", lambda r: r == "0;1"),
        ]
        if i % 200 == 199:
            return ":DIG;:MEAS:VPP? CHAN1", lambda r: abs(float(r) - 2) < 0.07
        return kinds[i % len(kinds)]

    def run(client):
        with socket.create_connection(("127.0.0.1", server.port), timeout=30) as connection:
            replies = connection.makefile("r", newline="\n")
            for start in range(0, lines_each, batch):
                checks = [expected(client, i) for i in range(start, start + batch)]
                connection.sendall("".join(line + "\n" for line, _ in checks).encode())
                for line, check in checks:
                    reply = replies.readline().rstrip("\n")
                    if not check(reply):
                        failures.append((client, line, reply))

    with socket.create_connection(("127.0.0.1", server.port), timeout=10) as reset:
        reset.sendall(b"*RST;*OPC?\n")
        assert reset.recv(16) == b"1\n"
    threads = [threading.Thread(target=run, args=(client,)) for client in range(clients)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def wait_for_state(instrument, state, seconds=5):
    deadline = time.monotonic() + seconds
    while instrument.query(":TRIG:STAT?") != state:
        assert time.monotonic() < deadline, f"the acquisition never reached {state}"


def test_unplugging_mid_capture_gives_an_error_and_no_hang(manager):
    """One client waits for a long capture while another pulls the simulated
    unit out: the wait ends with error 202, and once the unit is back a
    capture works again."""
    fresh = Server()
    capturing, unplugging = fresh.open(manager), fresh.open(manager)
    try:
        # A guard only: the unplugged capture must end long before this.
        capturing.timeout = 5000
        # The most captures averaged of the longest record on the slowest
        # timebase: a capture that lasts far longer than the unplugging takes
        # to arrive (a trigger that never comes gives up too soon for that).
        capturing.write(":TIM:SCAL MAX;:ACQ:POIN MAX;:ACQ:TYPE AVER;COUN MAX;:DIG")
        wait_for_state(unplugging, "WAIT")
        unplugging.write(":SIM:PLUG OFF")
        assert capturing.query("*OPC?") == "1"
        queued = errors(capturing)
        assert len(queued) == 1 and queued[0].startswith("202,"), queued
        assert unplugging.query(":SIM:PLUG?") == "0"

        unplugging.write(":SIM:PLUG ON")
        assert capturing.query(":SIM:PLUG?") == "1"
        capturing.write("*RST;:DIG")
        assert capturing.query("*OPC?") == "1"
        points, volts, count = read_waveform(capturing)
        assert points == len(volts) == 10240
        assert volts.max() == pytest.approx(1.0, abs=count)
        assert errors(capturing) == [] and errors(unplugging) == []
    finally:
        capturing.close()
        unplugging.close()
        assert fresh.stop()[0] == 0


def test_unplugging_a_run_tells_the_client_that_started_it(manager):
    """A continuous run has no command waiting for it, so the error of the
    unit going away goes into the queue of the client that started the run."""
    fresh = Server()
    running, unplugging = fresh.open(manager), fresh.open(manager)
    try:
        running.timeout = 5000
        running.write(":TIM:SCAL MAX;:ACQ:POIN MAX;:RUN")
        wait_for_state(unplugging, "RUN")
        unplugging.write(":SIM:PLUG OFF")
        wait_for_state(unplugging, "STOP")
        queued = errors(running)
        assert len(queued) == 1 and queued[0].startswith("202,"), queued
        assert errors(unplugging) == []
    finally:
        running.close()
        unplugging.close()
        assert fresh.stop()[0] == 0
