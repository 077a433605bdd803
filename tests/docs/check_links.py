"""Every link of README.md and docs/*.md leads somewhere in the clone.

A relative link names a file or folder that exists, and its #anchor a heading of that file (as
the heading's anchor is formed on the forge: lower case, punctuation dropped, spaces to hyphens).
An image is a file of the clone, never an address, so the documents render without a network.
Usage: check_links.py SOURCE_DIR
"""
import re
import sys
from pathlib import Path

LINK = re.compile(r"(!?)\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"^```")


def prose_lines(text):
    """The lines outside fenced code blocks."""
    fenced = False
    for line in text.splitlines():
        if FENCE.match(line):
            fenced = not fenced
        elif not fenced:
            yield line


def anchor(heading):
    slug = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return slug.replace(" ", "-")


def anchors(path):
    return {anchor(line.lstrip("#")) for line in prose_lines(path.read_text())
            if re.match(r"^#{1,6} ", line)}


def problems(document, root):
    for number, line in enumerate(document.read_text().splitlines(), 1):
        for image, target in LINK.findall(line):
            where = f"{document.relative_to(root)}:{number}: {target}"
            if re.match(r"^[a-z]+:", target):
                if image:
                    yield f"{where}: an image from the network"
                continue
            file_part, _, fragment = target.partition("#")
            linked = (document.parent / file_part).resolve() if file_part else document
            if not linked.exists():
                yield f"{where}: no such file"
            elif fragment and linked.suffix == ".md" and fragment not in anchors(linked):
                yield f"{where}: no heading #{fragment}"


def main(root):
    root = Path(root).resolve()
    documents = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    found = [problem for document in documents for problem in problems(document, root)]
    print("\n".join(found) or f"{len(documents)} documents, every link resolves")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
