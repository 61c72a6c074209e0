#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Seeds are small: a recorded day cut to a few blocks, a few file names, two
or three input records. Run again after a change of the sensor tables.
"""
import math
import os
import struct
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CODES_M = ([f"10JEA{l}0FG9{v}{s}" for s in "95376" for l in "1234" for v in "01"] +
           [f"10JEC{l}1FI901" for l in "1234"] + [f"10JEC{l}3FI901" for l in "1234"] +
           ["10JAA10CP701"])
CODES_T = ([f"10JEC{l}1FM901" for l in "1234"] + [f"10JEC{l}3FM901" for l in "1234"] +
           ["10JEF10CT011", "10JEF10CT027", "10JEF10FM902", "10JEF10CT026", "10JEF10CT010"])
assert len(CODES_M) == 49 and len(CODES_T) == 13


def m_values(k):
    values = [0.5 + 0.01 * k] * 8 + [1.0] * 8 + [0.001] * 8 + [0.7] * 8 + [1.2] * 8
    values += [290.0 + k] * 8 + [160.0 + 0.1 * k]
    return values


def t_values(k):
    return [12.0 + k] * 8 + [280.0, 281.0, 3.5, 279.0, 278.0]


def block(codes, values, seconds, suffixes=("",), shuffle=False, missing=()):
    lines = [f"{seconds}"]
    order = list(range(len(codes)))
    if shuffle:
        order = order[1::2] + order[0::2]
    for n, i in enumerate(order):
        if i in missing:
            continue
        suffix = suffixes[n % len(suffixes)]
        lines.append(f"{codes[i]}{suffix};{values[i]:g}")
    return "\n".join(lines) + "\n"


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def reader_seeds(target, codes, values):
    head = bytes([0, 0, 48])  # cut at 0 (one file), a date in 2018
    day = "".join(block(codes, values(k), 3600 * k) for k in range(3))
    write(target, "three_blocks", head + day.encode())
    variants = block(codes, values(0), 0, suffixes=("_XQ01", "_XQ001", "XQ01", ""), shuffle=True)
    write(target, "suffixes_shuffled", head + variants.encode())
    gaps = block(codes, values(1), 7200, missing=(0, 5, 11)) + "\n" + block(codes, values(2), 7201)
    write(target, "missing_and_empty_line", head + gaps.encode())
    crlf = block(codes, values(0), 10).replace("\n", "\r\n")
    crlf = crlf.replace(f"{codes[1]};", f"{codes[1]};1.#QNAN ").replace(f"{codes[2]};", f"{codes[2]};nan#")
    write(target, "crlf_qnan", head + crlf.encode())
    cut = len(day) // 2
    write(target, "cut_in_two_files", bytes([cut & 255, cut >> 8, 48]) + day.encode())


def line_seeds():
    all_open = struct.pack("<Q", 0)
    write("line_value_fuzz", "plain", all_open + b"10JEA10FG909;1.5")
    write("line_value_fuzz", "suffix", all_open + b"10JEA10FG909_XQ01; -2.25e3")
    write("line_value_fuzz", "qnan", all_open + b"10JEC11FM901;1.#QNAN")
    write("line_value_fuzz", "nan", struct.pack("<Q", 1) + b"10JEA10FG909;nan")
    write("line_value_fuzz", "two_codes", all_open + b"x10JEA20FG909XQ01;10JEA10FG909_XQ001")
    write("line_value_fuzz", "hex_inf", all_open + b"10JEF10CT010;0x1p-3\r")


def date_seeds():
    for n, name in enumerate(["/data/qbx1_2018_08_20M.stress", "qbx1_2024_02_31T.stress",
                 "qbx1_1969_12_31M.stress", "qbx1_2018_13_01M.stress", "qbx1M.stress",
                 "/x/qbx1_99999_01_01M.stress", "qbx1_ 2018+08-20M.stress"]):
        write("file_date_fuzz", f"name_{n}", name)


def list_seeds():
    write("file_list_fuzz", "day_pair", "\x00qbx1_2018_08_20M.stress\n\x00qbx1_2018_08_20T.stress\n"
          "\x00qbx1_2018_08_19M.stress\n\x01qbx1_xM.stress\n\x00QBX1_2018_08_20M.stress\n")
    write("file_list_fuzz", "odd_kinds", "\x02qbx1_linkM.stress\n\x03qbx1_deadM.stress\n"
          "\x04qbx1_pipeT.stress\n\x00qbx1M.stress\n\x00qbx1 \xff\x80M.stress\n\x00qbx1T.stres\n")


def service_seeds():
    os.environ["TZ"] = "Europe/Moscow"
    time.tzset()
    start = int(time.mktime((2018, 8, 20, 23, 59, 58, 0, 0, -1)))

    def record(seconds, m, t):
        return struct.pack("<qq", seconds, 0) + struct.pack("<49d", *m) + struct.pack("<13d", *t)

    day_change = b"".join(record(start + k, m_values(k), t_values(k)) for k in range(3))
    write("service_record_fuzz", "day_change_s", b"\x00" + day_change)
    write("service_record_fuzz", "day_change_sv", b"\x01" + day_change)
    odd_m = m_values(0)
    odd_m[3], odd_m[41], odd_m[48] = math.inf, math.nan, 1e308
    odd = record(start, m_values(1), t_values(1)) + record(2**62, odd_m, t_values(0))
    odd += record(-(2**40), m_values(2), [math.nan] * 13)
    write("service_record_fuzz", "odd_times_and_values", b"\x00" + odd)


def view_seeds():
    write("view_params_fuzz", "series", "127.0.0.1:8080\n"
          "node=10JEC11SR901&from=1700000000&to=1700003600&width=480")
    write("view_params_fuzz", "series_sigma_b", "localhost:8080\n"
          "node=10JEF10SB902&from=-5&to=86395")
    write("view_params_fuzz", "events_day", "[::1]:8080\nday=2024-03-31")
    write("view_params_fuzz", "bad_mix", "2024-02-29\nnode=x&node=10JEC11SR901&width=0&day=2024-13-01")


reader_seeds("block_reader_m_fuzz", CODES_M, m_values)
reader_seeds("block_reader_t_fuzz", CODES_T, t_values)
line_seeds()
date_seeds()
list_seeds()
service_seeds()
view_seeds()
