#!/usr/bin/env python3
"""End-table time for stored histories of many days, and the coverage
check's speed.

  bench/end_table/measure.py BUILD_DIR [DAYS...]      (default 30 300 3660)

Writes, for each number of days, a results database of a sample every
600 s (the recorder's schema, rows written directly) and the coverage lines
of the recording behind it, then times `stress_charts --table` on it once
in America/Santiago (a zone whose clocks jump at midnight). Then times
`input_provider --check` on two generated days of a sample a second and
prints MB/s of recording text.
"""
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STEP = 600


def node_names():
    text = open(os.path.join(ROOT, "common/result_nodes.h")).read()
    return re.findall(r'\{"(10JE\w+)", "(10JE\w+)", EResultNodeFamily', text)


def make_database(path, days):
    nodes = node_names()
    columns = ["time_s INTEGER NOT NULL", "time_ns INTEGER NOT NULL"]
    for b, r in nodes:
        columns += [f'"{b}" REAL', f'"{r}" REAL', f'"{r}_exceeded" INTEGER NOT NULL']
    db = sqlite3.connect(path)
    db.executescript(
        "PRAGMA application_id = 1397183048; PRAGMA user_version = 1;"
        f"CREATE TABLE results ({', '.join(columns)}, PRIMARY KEY (time_s, time_ns)) WITHOUT ROWID;"
        "CREATE VIEW days AS SELECT date(time_s, 'unixepoch', 'localtime') AS day,"
        " min(time_s) AS first_s, max(time_s) AS last_s, count(*) AS records"
        " FROM results GROUP BY day ORDER BY day;")
    start = 1640995200  # 2022-01-01 UTC
    marks = ",".join("?" * (2 + 3 * len(nodes)))
    rows = []
    for k in range(1, days * 86400 // STEP):  # a run never stores its first sample
        t = start + k * STEP
        values = [t, 0]
        for i in range(len(nodes)):
            r = 300.0 + i + (300.0 if i == 0 and (t // STEP) % 144 == 80 else 0.0)
            values += [100.0 + i, r, 1 if r > 558 else 0]
        rows.append(values)
    db.executemany(f"INSERT INTO results VALUES ({marks})", rows)
    db.commit()
    db.close()
    with open(path + ".coverage", "w") as cov:
        for d in range(days):
            date = time.strftime("%Y-%m-%d", time.gmtime(start + d * 86400))
            n = 86400 // STEP
            cov.write(f"{date} m_blocks={n} t_blocks={n} samples={n} step_s={STEP} first=00:00:00 "
                      f"last=23:50:00 grid={n} whole=yes\n")
        # The check's closing line: the table refuses a coverage file without it.
        cov.write(f"recording {path}: {days} day(s), {days * (86400 // STEP)} samples\n")


def main():
    build = sys.argv[1]
    counts = [int(a) for a in sys.argv[2:]] or [30, 300, 3660]
    charts = os.path.join(build, "stress_charts/stress_charts")
    check = os.path.join(build, "input_provider/input_provider")
    env = dict(os.environ, TZ="America/Santiago")
    with tempfile.TemporaryDirectory() as work:
        for days in counts:
            db = os.path.join(work, f"r{days}.sqlite")
            make_database(db, days)
            began = time.monotonic()
            out = subprocess.run([charts, "--table", db, "--expect", db + ".coverage"], env=env,
                                 capture_output=True, text=True)
            took = time.monotonic() - began
            rows = sum(1 for line in out.stdout.splitlines() if re.match(r"  \d{4}-", line))
            marked = sum(1 for line in out.stdout.splitlines() if "[" in line)
            print(f"end table: {days:5d} stored days, {rows} table rows ({marked} marked): "
                  f"{took:.2f} s (status {out.returncode})")
        rec = os.path.join(work, "rec")
        subprocess.run([os.path.join(build, "tools/make_recording/make_recording"), "--out", rec,
                        "--days", "2", "--step", "1"], check=True, capture_output=True)
        size = sum(os.path.getsize(os.path.join(rec, f)) for f in os.listdir(rec))
        began = time.monotonic()
        subprocess.run([check, "--check", rec], check=True, capture_output=True)
        took = time.monotonic() - began
        print(f"coverage check: {size / 1e6:.0f} MB in {took:.2f} s = {size / 1e6 / took:.0f} MB/s")


if __name__ == "__main__":
    main()
