#!/usr/bin/env python3
"""Writes the seed corpus of the folder listing fuzzer into tests/fuzz/listing_corpus/.

Each seed is one option byte (annotators = b % 3: atr; atr then qrs; qrs), a database folder's
RECORDS file, a 0 byte, and the record header of a plain folder holding 100.atr, 100.dat and
a.txt, as listing_checks.cpp decodes it. The seeds hold each kind of line a RECORDS file has
(records, comments, subfolder databases, lines leading out, records listed again) and headers
with signal lines, segments and comments.

Usage: make_listing_seeds.py [OUT_DIR]
"""

import pathlib
import sys

ATR, ATR_QRS, QRS = 0, 1, 2

SEEDS = {
    "records_and_subfolder": (ATR, b"100\n# comment\n\n101\r\nmissing\nsub/\n",
                              b"100 2 360 650000\n100.dat 212 200\n100.dat 212 200\n"),
    "fallback_annotator": (ATR_QRS, b"100\n101\n", b"100 1 360\n100.dat 16 200\n"),
    "lines_leading_out": (QRS, b"../db/100\n/abs/100\nsub/../../x\n./100\n",
                          b"100 1 360\n./a.txt 16 200\n"),
    "listed_again": (ATR, b"100\n100\n./100\nsub/\nsub//\nsub/200\n", b"# no record line\n"),
    "segments": (ATR, b"sub/\n", b"100/2 2 360\n100_1 1000\n100_2 2000\n"),
    "comments_between_signals": (ATR, b"100", b"# c\n100 3 360\n\n100.dat 212\n# x\n~ 0\n"
                                              b"a.txt 16\n"),
    "crlf_and_blanks": (ATR_QRS, b"  100  \r\n\t101\t\r\n", b"100\t2\t360\r\n100.dat 8\r\n"),
    "no_header": (ATR, b"100\n", b""),
    # A record named "." is the file "..qrs" inside the folder, not a way out of it.
    "record_named_dot": (QRS, b".\n", b"100 1 360\n./a.txt 16 200\n"),
}


def main() -> None:
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else \
        pathlib.Path(__file__).resolve().parent / "listing_corpus"
    out.mkdir(parents=True, exist_ok=True)
    for name, (options, records, header) in SEEDS.items():
        (out / name).write_bytes(bytes([options]) + records + b"\0" + header)


if __name__ == "__main__":
    main()
