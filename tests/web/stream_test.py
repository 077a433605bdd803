"""The WebAssembly module's ECG stream exports in headless Chromium: the frames decoded as the C++
decoder's test table says, and the service's names and commands as the readers hold them.

Environment: as page_test.py.
"""

import json
from pathlib import Path

from page_test import browser, check_clean, open_page, server  # noqa: F401 (fixtures)

CASES = Path(__file__).parents[1] / "readers" / "pmd_ecg_cases.txt"


def case_rows():
    rows = []
    for line in CASES.read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            frame, verdict, *rest = (column.strip() for column in line.split("|"))
            rows.append(([] if frame == "''" else list(bytes.fromhex(frame)), verdict, *rest))
    return rows


def module_call(page, expression):
    """`expression` evaluated with `kep` a fresh instance of the page's module."""
    return page.evaluate(f"createKepModule().then((kep) => {expression})")


def test_module_decodes_ecg_frames_as_the_shared_table_says(browser, server):  # noqa: F811
    page = open_page(browser, server)
    rows = case_rows()
    frames = json.dumps([row[0] for row in rows])
    decoded = module_call(page, f"{frames}.map((frame) => kep.decodePmdEcg(frame))")
    assert len(decoded) == len(rows) > 15
    for row, result in zip(rows, decoded):
        _, verdict, first, second = row
        if verdict == "ok":
            assert result["ok"], result
            assert result["timeStampNs"] == first
            assert result["samplesUv"] == [int(value) for value in second.split()]
        else:
            assert not result["ok"]
            assert result["offset"] == int(first)
            assert second in result["error"]
    service = module_call(page, "kep.pmdService()")
    assert service["service"] == "fb005c80-02e7-f387-1cad-8acd2d8df0c8"
    assert bytes(service["startEcg"]) == bytes.fromhex("02 00 00 01 82 00 01 01 0E 00")
    assert bytes(service["stopEcg"]) == bytes([3, 0])
    check_clean(page, server)
