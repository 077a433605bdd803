#!/usr/bin/env python3
"""Renders the tool's figure of a recording in headless Chromium and checks the picture.

Runs `stressanalyzer --plot`, parses the SVG with xmllint, screenshots it with Chromium and
checks that every rejected value and every removed interval appears in its marker colour at the
place the recording puts it, that the figure counts as many removed values as the tool's trace
and draws no more markers than it counts, that the file stays under a size limit and that
rendering takes under a time limit. `--repeat N` checks the figure of the recording played N times
in a row (a week from a day), made in the work folder.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

from PIL import Image

SVG = "{http://www.w3.org/2000/svg}"
REJECTED_RGB = (0xD1, 0x1A, 0x2A)
REMOVED_RGB = (0xF2, 0x8E, 0x00)
LOWEST_MS, HIGHEST_MS = 350, 1550


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def read_values(path):
    """The recording's values in order (one per line, '#' lines skipped)."""
    values = []
    with open(path, encoding="utf-8") as recording:
        for line in recording:
            line = line.strip()
            if line and not line.startswith("#"):
                values.append(float(line))
    return values


def end_times(values):
    """End of each interval in seconds; every value took its time, a rejected one too."""
    clock, times = 0.0, []
    for value in values:
        clock += max(0.0, value)
        times.append(clock / 1000.0)
    return times


def run_tool(args, svg, recording):
    command = [args.tool, "--plot", svg] + args.tool_arg + [recording]
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    if result.returncode != 0:
        fail(f"{' '.join(command)} exited {result.returncode}: {result.stderr}")


def removed_total(args, recording):
    """Removed intervals over the whole input, summed from the trace's per-value column."""
    command = [args.tool, "--trace"] + args.tool_arg + [recording]
    trace = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    rows = trace.splitlines()
    column = rows[0].split(",").index("removed")
    return sum(int(row.split(",")[column]) for row in rows[1:])


def check_xml(xmllint, svg):
    result = subprocess.run([xmllint, "--noout", svg], capture_output=True, text=True)
    if result.returncode != 0:
        fail("the SVG is not well-formed XML: " + result.stderr)


def chromium_command(chromium, svg, png, profile, width, height):
    command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync", "--user-data-dir=" + profile, "--hide-scrollbars",
               "--force-device-scale-factor=1", f"--window-size={width},{height}",
               "--screenshot=" + png, "file://" + os.path.abspath(svg)]
    # Chromium refuses to start as root with its sandbox; ordinary users keep it.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    return command


def render(args, svg, png, size):
    profile = tempfile.mkdtemp(prefix="kep-chromium-")
    try:
        command = chromium_command(args.chromium, svg, png, profile, *size)
        start = time.monotonic()
        result = subprocess.run(command, capture_output=True, text=True, timeout=120)
        seconds = time.monotonic() - start
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    if result.returncode != 0 or not os.path.exists(png):
        fail(f"chromium did not render the figure (exit {result.returncode}): {result.stderr}")
    return seconds


class Tachogram:
    """Maps a value and its time to the page, from the panel's frame and data ranges."""

    def __init__(self, root):
        group = root.find(f".//{SVG}g[@id='tachogram']")
        if group is None:
            fail("the figure has no tachogram panel")
        frame = group.find(f"{SVG}rect[@class='frame']")
        self.x, self.y = float(frame.get("x")), float(frame.get("y"))
        self.width, self.height = float(frame.get("width")), float(frame.get("height"))
        self.t0, self.t1 = map(float, group.get("data-time-s").split())
        self.v0, self.v1 = map(float, group.get("data-value-ms").split())
        self.group = group

    def pixel(self, time_s, value_ms):
        x = self.x + (time_s - self.t0) / (self.t1 - self.t0) * self.width
        fraction = (min(max(value_ms, self.v0), self.v1) - self.v0) / (self.v1 - self.v0)
        return x, self.y + self.height - fraction * self.height

    def counted(self, kind):
        """How many values of a kind the figure says it marks."""
        return int(self.group.get("data-" + kind, "-1"))

    def marker_count(self, css_class):
        path = self.group.find(f"{SVG}path[@class='{css_class}']")
        return 0 if path is None else path.get("d").count("M")


def near(rgb, expected, tolerance=40):
    return sum((a - b) ** 2 for a, b in zip(rgb[:3], expected)) <= tolerance ** 2


def colour_near(image, point, expected, radius=2):
    cx, cy = round(point[0]), round(point[1])
    for dx in range(-radius, radius + 1):
        for dy in range(-radius, radius + 1):
            x, y = cx + dx, cy + dy
            if 0 <= x < image.width and 0 <= y < image.height:
                if near(image.getpixel((x, y)), expected):
                    return True
    return False


def stray_pixels(image, panel, expected, marks, radius=8):
    """Pixels of the colour inside the panel that lie near no expected mark."""
    strays = 0
    for x in range(int(panel.x), int(panel.x + panel.width)):
        for y in range(int(panel.y), int(panel.y + panel.height)):
            if near(image.getpixel((x, y)), expected, 20):
                if not any(abs(x - mx) <= radius and abs(y - my) <= radius for mx, my in marks):
                    strays += 1
    return strays


def check_marks(image, panel, name, rgb, marks, check_strays):
    missing = [m for m in marks if not colour_near(image, m, rgb)]
    if missing:
        fail(f"{len(missing)} of {len(marks)} {name} marks not drawn in their colour, first at "
             f"{missing[0]}")
    if check_strays:
        strays = stray_pixels(image, panel, rgb, marks)
        if strays:
            fail(f"{strays} pixels of the {name} colour lie away from every {name} value")


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--chromium", required=True)
    parser.add_argument("--xmllint", default="xmllint")
    parser.add_argument("--recording", required=True)
    parser.add_argument("--tool-arg", action="append", default=[],
                        help="an extra argument for the tool (repeatable)")
    parser.add_argument("--removed-at", default="",
                        help="1-based positions of the values that outlier passes remove")
    parser.add_argument("--repeat", type=int, default=1,
                        help="play the recording this many times in a row")
    parser.add_argument("--max-bytes", type=int, default=2_000_000)
    parser.add_argument("--max-seconds", type=float, default=5.0)
    parser.add_argument("--keep", help="folder to keep the SVG and the screenshot in")
    return parser.parse_args()


def main():
    args = parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="kep-plot-")
    os.makedirs(work, exist_ok=True)
    svg, png = os.path.join(work, "figure.svg"), os.path.join(work, "figure.png")
    if args.repeat > 1:
        repeated = os.path.join(work, "repeated.txt")
        with open(args.recording, "rb") as once:
            text = once.read()
        with open(repeated, "wb") as out:
            out.write((text if text.endswith(b"\n") else text + b"\n") * args.repeat)
        args.recording = repeated
    run_tool(args, svg, args.recording)
    check_xml(args.xmllint, svg)
    size = os.path.getsize(svg)
    if size > args.max_bytes:
        fail(f"the SVG has {size} bytes, over the limit of {args.max_bytes}")
    root = ET.parse(svg).getroot()
    seconds = render(args, svg, png, (round(float(root.get("width"))),
                                      round(float(root.get("height")))))
    if seconds > args.max_seconds:
        fail(f"rendering took {seconds:.2f} s, over the limit of {args.max_seconds} s")

    values = read_values(args.recording)
    times = end_times(values)
    panel = Tachogram(root)
    image = Image.open(png).convert("RGB")
    rejected = [panel.pixel(t, v) for t, v in zip(times, values)
                if not LOWEST_MS <= v <= HIGHEST_MS]
    check_marks(image, panel, "rejected", REJECTED_RGB, rejected, check_strays=True)
    if args.removed_at:
        positions = [int(p) for p in args.removed_at.split(",")]
        removed = [panel.pixel(times[p - 1], values[p - 1]) for p in positions]
        check_marks(image, panel, "removed", REMOVED_RGB, removed, check_strays=True)
    # Markers in one small cell are drawn once, so the figure counts more values than it draws.
    expected_removed = removed_total(args, args.recording)
    for kind, expected in (("removed", expected_removed), ("rejected", len(rejected))):
        counted, drawn = panel.counted(kind), panel.marker_count(kind)
        if counted != expected:
            fail(f"the figure counts {counted} {kind} values, but there are {expected}")
        if drawn > counted or (counted > 0) != (drawn > 0):
            fail(f"{drawn} {kind} markers for {counted} values")
    print(f"ok: {size} bytes, rendered in {seconds:.2f} s, {len(rejected)} rejected and "
          f"{expected_removed} removed values, {panel.marker_count('rejected')} and "
          f"{panel.marker_count('removed')} markers")
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
