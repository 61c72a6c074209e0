#!/usr/bin/env python3
"""The live view's figures, measured on the real programs.

    bench/view/measure.py BUILD_DIR [--seconds N]

Runs stress_service, result_recorder and stress_view in a private IPC
namespace (it re-runs itself under `unshare --ipc` when it can) and prints:

  latency   a record's way from the replay to a page: for each record, the
            first Server-Sent Event naming it (or a newer one) against the
            time the paced replay was due to send it (--rate 10); the
            replay starts its clock a little after it is launched, so the
            figures are on the high side. Median, 95th percentile, maximum.
  cpu       the view's CPU share of one core with 10 open pages (streams)
            at 1 record/s, and while a whole day (86,400 records) is
            replayed as fast as it goes.
  memory    the view's peak resident memory with 64 stream clients during
            the full-speed day.
  series    GET /api/series for one node over that day of 86,400 records,
            width 480: median and slowest of 5, and the view's CPU per request
            (on a loaded machine the wall time is mostly waiting for a core).
"""
import argparse
import http.client
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def peak_rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


class Stream(threading.Thread):
    """One page's event stream: (receive time, newest record time) per event."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port, self.events, self.stop = port, [], False
        self.connected = threading.Event()

    def close(self):
        self.stop = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def run(self):
        sock = self.sock = socket.create_connection(("127.0.0.1", self.port))
        sock.sendall(f"GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n\r\n".encode())
        self.connected.set()
        buffer = b""
        pattern = re.compile(rb'data-newest="([0-9.e+]+)"')
        while not self.stop:
            data = sock.recv(65536)
            if not data:
                break
            now = time.time()
            buffer += data
            for match in pattern.finditer(buffer):
                self.events.append((now, float(match.group(1))))
            buffer = buffer[-200:]
        sock.close()


def start(argv, log, **kw):
    return subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, **kw)


def wait_for(path, text, timeout=60):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.path.exists(path) and text in open(path).read():
            return open(path).read()
        time.sleep(0.05)  # the interval between looks at the log
    raise SystemExit(f"no '{text}' in {path}")


def run(build, seconds):
    work = tempfile.mkdtemp(prefix="view_bench_")
    bins = {name: os.path.join(build, folder, name) for folder, name in [
        ("service", "stress_service"), ("result_recorder", "result_recorder"),
        ("stress_view", "stress_view"), ("input_provider", "input_provider"),
        ("tools/make_recording", "make_recording")]}
    env = dict(os.environ, TZ="UTC")
    slow, day = os.path.join(work, "slow"), os.path.join(work, "day")
    subprocess.run([bins["make_recording"], "--out", slow, "--days", "1", "--step", "10"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run([bins["make_recording"], "--out", day, "--days", "1", "--step", "1",
                    "--start", "2024-03-08"], check=True, stdout=subprocess.DEVNULL)
    logs = {name: open(os.path.join(work, name + ".log"), "w") for name in
            ["service", "recorder", "view", "replay"]}
    db = os.path.join(work, "results.sqlite")
    service = start([bins["stress_service"], os.path.join(work, "reports")], logs["service"], env=env)
    os.makedirs(os.path.join(work, "reports"), exist_ok=True)
    wait_for(logs["service"].name, "Output_provider: mq_open success")
    recorder = start([bins["result_recorder"], db], logs["recorder"], env=env)
    wait_for(logs["recorder"].name, "recording into")
    view = start([bins["stress_view"], db, "--listen", "127.0.0.1:0"], logs["view"], env=env)
    port = int(re.search(r"127\.0\.0\.1:(\d+)", wait_for(logs["view"].name, "serving")).group(1))
    try:
        # Latency at 10 records/s.
        stream = Stream(port)
        stream.start()
        stream.connected.wait()
        rate, step = 10, 10
        launched = time.time()
        replay = start([bins["input_provider"], slow, "--rate", str(rate)], logs["replay"], env=env)
        time.sleep(seconds)  # the measured window at the paced rate
        replay.terminate()
        replay.wait()
        time.sleep(2)  # lets the view settle before the next figure
        stream.close()
        first_record = min(t for _, t in stream.events if t > 1e9)
        day_start = first_record - first_record % 86400
        latencies = []
        newest = sorted(t for _, t in stream.events)
        for k in range(1, int(seconds * rate) - rate):
            record = day_start + k * step
            due = launched + k / rate
            seen = [now for now, t in stream.events if t >= record]
            if seen:
                latencies.append(min(seen) - due)
        latencies.sort()
        p95 = latencies[int(0.95 * (len(latencies) - 1))]
        print(f"latency (replay to page, {len(latencies)} records at {rate}/s): median "
              f"{statistics.median(latencies):.2f} s, 95th percentile {p95:.2f} s, "
              f"max {latencies[-1]:.2f} s")

        # CPU at 1 record/s with 10 pages.
        pages = [Stream(port) for _ in range(10)]
        for page in pages:
            page.start()
            page.connected.wait()
        replay = start([bins["input_provider"], slow, "--rate", "1"], logs["replay"], env=env)
        time.sleep(3)  # lets the paced feed start before the window
        before, t0 = cpu_seconds(view.pid), time.time()
        time.sleep(seconds)  # the measured window
        used, wall = cpu_seconds(view.pid) - before, time.time() - t0
        replay.terminate()
        replay.wait()
        for page in pages:
            page.close()
        print(f"cpu with 10 pages at 1 record/s: {100 * used / wall:.2f} % of a core "
              f"({used:.2f} s in {wall:.0f} s)")

        # A whole day as fast as it goes, with 64 streams.
        time.sleep(2)  # lets the view settle before the next figure
        streams = [Stream(port) for _ in range(64)]
        for s in streams:
            s.start()
            s.connected.wait()
        before, t0 = cpu_seconds(view.pid), time.time()
        replay = start([bins["input_provider"], day], logs["replay"], env=env)
        replay.wait()
        time.sleep(3)  # lets the view take the day's last batch
        used, wall = cpu_seconds(view.pid) - before, time.time() - t0
        print(f"cpu during a full-speed day (86,400 records in {wall:.0f} s, 64 streams): "
              f"{100 * used / wall:.1f} % of a core ({used:.1f} s)")
        print(f"peak resident memory with 64 streams: {peak_rss_mb(view.pid):.1f} MB")
        for s in streams:
            s.close()
        time.sleep(2)  # lets the streams close before the next figure

        times = []
        cpu_before = cpu_seconds(view.pid)
        start_s = 1709856000  # 2024-03-08 00:00 UTC
        for _ in range(5):
            connection = http.client.HTTPConnection("127.0.0.1", port)
            t0 = time.time()
            connection.request("GET", f"/api/series?node=10JEC11SR901&from={start_s}"
                               f"&to={start_s + 86400}&width=480")
            response = connection.getresponse()
            body = response.read()
            times.append(time.time() - t0)
            assert response.status == 200, body
        cpu_each = (cpu_seconds(view.pid) - cpu_before) / len(times)
        records = re.search(rb'"records":(\d+)', body).group(1).decode()
        print(f"/api/series, one node over a day ({records} records, width 480): median "
              f"{1000 * statistics.median(times):.0f} ms, slowest {1000 * max(times):.0f} ms, "
              f"view CPU {1000 * cpu_each:.0f} ms a request")
    finally:
        for process in (view, recorder, service):
            process.terminate()
            process.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=int, default=30)
    args = parser.parse_args()
    if os.environ.get("VIEW_BENCH_IN_NAMESPACE") != "1" and shutil.which("unshare"):
        env = dict(os.environ, VIEW_BENCH_IN_NAMESPACE="1")
        probe = subprocess.run(["unshare", "--ipc", "true"], capture_output=True)
        if probe.returncode == 0:
            sys.exit(subprocess.run(["unshare", "--ipc", sys.executable] + sys.argv,
                                    env=env).returncode)
    run(os.path.abspath(args.build), args.seconds)


if __name__ == "__main__":
    main()
