"""The output description (docs/report.schema.json, JSON Schema draft 2020-12) against what the
tool and the package write: every report valid, every table, trace and sliding column described."""

import json
import os
import re
from pathlib import Path

import pytest

import kepstress
from conftest import RR_DIR, run_tool
from kepstress._many import columns as table_columns

jsonschema = pytest.importorskip("jsonschema")  # Debian: python3-jsonschema

SCHEMA_FILE = Path(__file__).parents[2] / "docs" / "report.schema.json"
DATA = RR_DIR.parent
RECORDINGS = sorted([*DATA.glob("mitdb/*.atr"), *DATA.glob("wfdb/100.*[!a]"),
                     *DATA.glob("polar_hrm/*.hrm"), *DATA.glob("rr/*.txt")])
OPTIONS = [(), ("--segment", "5m"), ("--correct",), ("--no-hrv", "--segment", "10m")]


@pytest.fixture(scope="module")
def schema():
    loaded = json.loads(SCHEMA_FILE.read_text())
    jsonschema.Draft202012Validator.check_schema(loaded)
    return loaded


@pytest.fixture(scope="module")
def validator(schema):
    return jsonschema.Draft202012Validator(schema)


def test_the_shared_recordings_are_there():
    assert len(RECORDINGS) >= 12 and any(path.suffix == ".qrs" for path in RECORDINGS)


@pytest.mark.parametrize("options", OPTIONS, ids=" ".join)
def test_the_tools_json_for_every_shared_recording_is_valid(validator, options):
    lines = run_tool("--json", *options, *RECORDINGS).splitlines()
    assert len(lines) == len(RECORDINGS)  # one object per input
    for line in lines:
        report = json.loads(line)
        errors = [f"{list(error.absolute_path)}: {error.message}"
                  for error in validator.iter_errors(report)]
        assert not errors, (report["source"], errors[:5])


def test_a_report_that_breaks_the_description_is_refused(validator):
    report = json.loads(run_tool("--json", RECORDINGS[0]))
    for broken in ({**report, "rmssd_ms": 27.8},  # the old top-level name
                   {**report, "score": "high"},
                   {key: value for key, value in report.items() if key != "version"}):
        assert not validator.is_valid(broken)


def test_the_packages_reports_are_valid(validator):
    assert validator.is_valid(kepstress.analyze([800, 810]))
    assert validator.is_valid(kepstress.analyze(DATA / "mitdb" / "100.atr", fs=360,
                                                segment="5m", correct=True))


def resolve(schema, name):
    """The property a dotted column name stands for, among the report's and a segment's."""
    for root in (schema, schema["$defs"]["segment"]):
        node = root
        for part in name.split("."):
            node = node.get("properties", {}).get(part)
            if node is None:
                break
        else:
            return node
    return None


@pytest.mark.parametrize("segment, correct", [(None, False), ("5m", False), (None, True),
                                              ("5m", True)])
def test_every_table_column_is_described(schema, segment, correct):
    kinds = {"text": {"string"}, "integer": {"integer"}, "real": {"number"},
             "boolean": {"boolean"}}
    for name, kind in table_columns(segment, True, correct):
        if name == "error":  # the table's own column: a failed input's message
            continue
        described = resolve(schema, name)
        assert described is not None, name
        types = described["type"] if isinstance(described["type"], list) else [described["type"]]
        assert kinds[kind] & set(types) or name == "settings.column", (name, kind, types)


@pytest.mark.parametrize("output, row", [("trace", "trace_row"), ("sliding", "sliding_row")])
def test_the_packages_description_is_the_files(schema, output, row):
    assert [field["name"] for field in kepstress.fields(output)] == \
        list(schema["$defs"][row]["properties"])
    report_names = [field["name"] for field in kepstress.fields("report")]
    assert all(resolve(schema, name) is not None for name in report_names)


FIELDS_DOC = Path(__file__).parents[2] / "docs" / "output-fields.md"
FIELDS_BEGIN = ("<!-- output fields: written from kepstress.fields() by "
                "tests/python/test_schema.py -->")
FIELDS_END = "<!-- end of output fields -->"
OUTPUTS = (("report", "JSON report (`--json`, `analyze`) and table columns (`--table`, "
                      "`analyze_many`: the same names, after `source` and `error`)"),
           ("segment", "each element of `segments` (and a table row with `--segment`)"),
           ("trace", "trace columns (`--trace`, `trace`)"),
           ("sliding", "sliding columns (`--sliding`, `sliding`)"))


def fields_section():
    """The list of output fields in docs/output-fields.md, as the description gives them."""
    lines = [FIELDS_BEGIN]
    for output, title in OUTPUTS:
        lines += ["", f"**{title}**", "", "| field | type | unit | meaning | over | null when |",
                  "|---|---|---|---|---|---|"]
        for field in kepstress.fields(output):
            cells = [f"`{field['name']}`", field["type"], field["unit"], field["meaning"],
                     field["series"], field["null_when"]]
            lines.append("| " + " | ".join(cell.replace("|", "\\|") for cell in cells) + " |")
    return "\n".join(lines + ["", FIELDS_END])


def test_the_docs_list_the_output_fields_of_the_description():
    """KEP_WRITE_FIELDS=1 writes the section after a change of the description."""
    text = FIELDS_DOC.read_text()
    begin, end = text.index(FIELDS_BEGIN), text.index(FIELDS_END) + len(FIELDS_END)
    if os.environ.get("KEP_WRITE_FIELDS") == "1":
        text = text[:begin] + fields_section() + text[end:]
        FIELDS_DOC.write_text(text)
        end = begin + len(fields_section())
    assert text[begin:end] == fields_section(), "KEP_WRITE_FIELDS=1 rewrites the tables"


JAVA_MONITOR = (Path(__file__).parents[2] / "java" / "src" / "com" / "tov" / "kep" / "jiv" /
                "android" / "stressanalyzer" / "StressMonitor.java")


def snake(camel):
    return re.sub(r"(?<!^)([A-Z])", r"_\1", camel).lower()


def test_every_front_end_names_the_monitors_figures_in_the_order_of_their_home():
    """kep::monitor::NamedFigures is the one order: Monitor.current(), the sliding columns, the
    docstring, and the getters of Java's StressMonitor.Figures, which read the natives' array by
    position (the C struct keeps its own layout; tests/capi checks it field by field)."""
    names = list(kepstress.Monitor().current())
    assert len(names) == 25 and names[0] == "time_ms"
    assert [field["name"] for field in kepstress.fields("sliding")
            if field["name"].startswith("window.")] == ["window." + n for n in names[1:]]
    listed = ", ".join(names[:-1]) + " and " + names[-1]
    assert listed in " ".join(kepstress.Monitor.current.__doc__.split())
    java = JAVA_MONITOR.read_text()
    assert f"FIGURE_COUNT = {len(names)};" in java
    read = {int(index): snake(getter) for getter, index in re.findall(
        r"public \w+ get(\w+)\(\) \{\s*return (?:\(\w+\) )?values\[(\d+)\];", java)}
    assert "public long getTimeMs()" in java  # handed over exact, beside the array
    read[0] = "time_ms"
    assert [read.get(index) for index in range(len(names))] == names
