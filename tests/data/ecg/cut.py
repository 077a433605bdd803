#!/usr/bin/env python3
"""Makes the cut records of this folder from the shared data (see README.md): a span of frames of
a two-signal format-212 WFDB record with its reference annotations moved to the cut's start, a
LUDB record unchanged with its lead ii annotations, and a span of the strap's export.

    cut.py SHARED_DATA_FOLDER OUT_FOLDER
"""

import sys
from pathlib import Path

SKIP, AUX, NUM, SUB, CHN = 59, 63, 60, 61, 62


def read_annotations(path):
    """(time, code, aux bytes or None) of each annotation, NUM/SUB/CHN fields dropped."""
    data = Path(path).read_bytes()
    words = [data[i] | data[i + 1] << 8 for i in range(0, len(data) - 1, 2)]
    out, t, i = [], 0, 0
    while i < len(words):
        code, value = words[i] >> 10, words[i] & 0x3FF
        i += 1
        if code == 0 and value == 0:
            break
        if code == SKIP:
            step = words[i] << 16 | words[i + 1]
            t += step - (1 << 32) if step >= 1 << 31 else step
            i += 2
        elif code == AUX:
            text = b"".join(bytes([w & 0xFF, w >> 8]) for w in words[i:i + (value + 1) // 2])
            out[-1][2] = text[:value]
            i += (value + 1) // 2
        elif code in (NUM, SUB, CHN):
            pass
        else:
            t += value
            out.append([t, code, None])
    return out


def write_annotations(path, annotations):
    words, last = [], 0
    for t, code, aux in annotations:
        step = t - last
        if not 0 <= step <= 0x3FF:
            words += [SKIP << 10, (step >> 16) & 0xFFFF, step & 0xFFFF]
            step = 0
        words.append(code << 10 | step)
        last = t
        if aux is not None:
            words.append(AUX << 10 | len(aux))
            padded = aux + b"\0" * (len(aux) % 2)
            words += [padded[k] | padded[k + 1] << 8 for k in range(0, len(padded), 2)]
    words.append(0)
    Path(path).write_bytes(b"".join(bytes([w & 0xFF, w >> 8]) for w in words))


def samples_212(data):
    """The two signals' 12-bit samples of format 212 bytes."""
    a, b = [], []
    for k in range(0, len(data) - 2, 3):
        s0 = data[k] | (data[k + 1] & 0x0F) << 8
        s1 = data[k + 2] | (data[k + 1] & 0xF0) << 4
        a.append(s0 - 4096 if s0 > 2047 else s0)
        b.append(s1 - 4096 if s1 > 2047 else s1)
    return a, b


def cut_212(shared, database, record, first, count, out):
    """Frames [first, first + count) of a two-signal record, as record NAME_cut."""
    name = f"{database}_{record}"
    header = (shared / database / f"{record}.hea").read_text().splitlines()
    fields = header[0].split()
    data = (shared / database / f"{record}.dat").read_bytes()[3 * first:3 * (first + count)]
    (out / f"{name}.dat").write_bytes(data)
    signals = samples_212(data)
    lines = [f"{name} 2 {fields[2]} {count}"]
    for line, signal in zip(header[1:3], signals):
        parts = line.split()
        checksum = sum(signal) & 0xFFFF
        parts[0], parts[6] = f"{name}.dat", str(checksum - 65536 if checksum > 32767 else checksum)
        lines.append(" ".join(parts))
    (out / f"{name}.hea").write_text("\n".join(lines) + "\n")
    kept = [[t - first, code, aux] for t, code, aux in read_annotations(
        shared / database / f"{record}.atr") if first <= t < first + count]
    write_annotations(out / f"{name}.atr", kept)


def copy_ludb(shared, record, out):
    name = f"ludb_{record}"
    header = (shared / "ludb" / f"{record}.hea").read_text().splitlines()
    fields = header[0].split()
    lines = [f"{name} {' '.join(fields[1:])}"]
    lines += [f"{name}.dat " + " ".join(line.split()[1:]) for line in header[1:1 + int(fields[1])]]
    (out / f"{name}.hea").write_text("\n".join(lines) + "\n")
    (out / f"{name}.dat").write_bytes((shared / "ludb" / f"{record}.dat").read_bytes())
    (out / f"{name}.ii").write_bytes((shared / "ludb" / f"{record}.ii").read_bytes())


def cut_strap(shared, rows, out):
    lines = (shared / "polar_h10" / "polar_h10_ecg.csv").read_text().splitlines()
    (out / "polar_h10_cut.csv").write_text("\n".join(lines[:1 + rows]) + "\n")


def main():
    shared, out = Path(sys.argv[1]), Path(sys.argv[2])
    minute_360, minute_128 = 360 * 60, 128 * 60
    cut_212(shared, "mitdb", "105", 5 * minute_360, 2 * minute_360, out)
    cut_212(shared, "mitdb", "201", 7 * minute_360, 2 * minute_360, out)
    cut_212(shared, "svdb", "801", 6 * minute_128, 5 * minute_128, out)
    copy_ludb(shared, 104, out)  # record 1 lies whole in ../wfdb_signal
    cut_strap(shared, 7810, out)  # the first minute


if __name__ == "__main__":
    main()
