"""The tool's --help against what is written from it or about it.

  check_help.py width TOOL                    every line of --help within 80 columns
  check_help.py synopsis TOOL DOC             DOC's synopsis names exactly --help's options
  check_help.py completion TOOL SCRIPT        the bash completion offers exactly those options
  check_help.py man TOOL PAGE                 the man page describes every option, and the version
"""
import gzip
import re
import subprocess
import sys
import tempfile
from pathlib import Path

WIDTH = 80
OPTION_LINE = re.compile(r"^  ((?:-[\w-]+,)*-[\w-]+)")
# Shown in the synopsis of every program, so written there as [OPTION]... alone.
ALWAYS = {"-h", "--help", "--version"}


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def help_options(tool):
    """Every option name in --help's "Options:" section, in order."""
    names, listing = [], False
    for line in run(tool, "--help").splitlines():
        if not line.startswith(" "):
            listing = line == "Options:"
        elif listing and (match := OPTION_LINE.match(line)):
            names += match.group(1).split(",")
    return names


def differ(what, expected, found):
    missing, extra = sorted(set(expected) - set(found)), sorted(set(found) - set(expected))
    for names, words in ((missing, "lacks"), (extra, "has, beyond --help,")):
        if names:
            print(f"{what} {words}: {' '.join(names)}")
    return bool(missing or extra)


def tool_name(tool):
    return Path(tool).name


def check_width(tool):
    long = [line for line in run(tool, "--help").splitlines() if len(line) > WIDTH]
    for line in long:
        print(f"{len(line)} columns: {line}")
    return bool(long)


def check_synopsis(tool, doc):
    """The first code block of DOC that starts with the tool's name."""
    text = Path(doc).read_text()
    block = re.search(r"```\n(stressanalyzer \[.*?)```", text, re.S)
    if not block:
        print(f"{doc}: no synopsis block")
        return True
    found = re.findall(r"(?<![\w-])(--?[a-z][\w-]*)", block.group(1))
    return differ(f"{doc}'s synopsis", set(help_options(tool)) - ALWAYS, set(found))


def check_completion(tool, script):
    script = Path(script).resolve()
    offered = run("bash", "-c", f'source "{script}"; COMP_WORDS=(stressanalyzer -); COMP_CWORD=1;'
                  ' _stressanalyzer; printf "%s\\n" "${COMPREPLY[@]}"').split()
    failed = differ("the completion", help_options(tool), offered)
    # After --plot only figures (and folders) are offered.
    with tempfile.TemporaryDirectory() as folder:
        for name in ("day.svg", "day.txt"):
            (Path(folder) / name).touch()
        figures = run("bash", "-c", f'cd "{folder}"; source "{script}"; COMP_WORDS=(stressanalyzer'
                      ' --plot d); COMP_CWORD=2; _stressanalyzer; printf "%s\\n" "${COMPREPLY[@]}"')
    if figures.split() != ["day.svg"]:
        print(f"after --plot the completion offers {figures.split()}, not day.svg alone")
        failed = True
    return failed


def check_man(tool, page):
    opener = gzip.open if page.endswith(".gz") else open
    with opener(page, "rt") as file:
        roff = re.sub(r"\\f[BIRP]", "", file.read()).replace("\\-", "-")
    described = re.findall(r"(?<![\w-])(--?[a-z][\w-]*)", roff)
    failed = differ("the man page", help_options(tool), set(help_options(tool)) & set(described))
    version = run(tool, "--version").split()[-1]
    title = re.search(r"^\.TH .*$", roff, re.M)
    if not title or f"{tool_name(tool)} {version}" not in title.group(0):
        print(f"the man page's title line does not name version {version}")
        failed = True
    return failed


CHECKS = {"width": check_width, "synopsis": check_synopsis, "completion": check_completion,
          "man": check_man}

if __name__ == "__main__":
    failed = CHECKS[sys.argv[1]](*sys.argv[2:])
    print("FAIL" if failed else "OK")
    sys.exit(1 if failed else 0)
