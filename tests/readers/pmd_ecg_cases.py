"""The table of ECG data frames beside this file (pmd_ecg_cases.txt), read for the Python and page
tests: a row per frame, as (its bytes, "ok" or "refused", then the verdict's columns as text)."""

from pathlib import Path

CASES = Path(__file__).with_name("pmd_ecg_cases.txt")


def case_rows():
    rows = []
    for line in CASES.read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            frame, verdict, *rest = (column.strip() for column in line.split("|"))
            rows.append((b"" if frame == "''" else bytes.fromhex(frame), verdict, *rest))
    return rows
