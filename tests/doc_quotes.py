#!/usr/bin/env python3
"""Holds a page's code to the sources it quotes: every fenced block of C++ or
CMake (info string `cpp` or `cmake`) must name the file it comes from,
`cpp quote=examples/x/y.cpp`, and appear in that file line for line, so that
every snippet on the page is code that the suite compiles. Fails, naming the
block, when a block names no file, a missing one, or one that no longer holds it.

  doc_quotes.py --doc docs/module-authors.md --source DIR
"""
import argparse
import pathlib
import re
import sys

FENCE = re.compile(r"^```(.*)$")


def code_blocks(text):
    """(line, info words, lines) of each fenced block."""
    blocks, current, start, info = [], None, 0, []
    for number, line in enumerate(text.splitlines(), 1):
        fence = FENCE.match(line)
        if fence and current is None:
            current, start, info = [], number, fence.group(1).split()
        elif fence:
            blocks.append((start, info, current))
            current = None
        elif current is not None:
            current.append(line)
    return blocks


def contains(haystack, needle):
    return any(haystack[i:i + len(needle)] == needle for i in range(len(haystack) - len(needle) + 1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--doc", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    source = pathlib.Path(args.source)
    failed = checked = 0
    for start, info, lines in code_blocks(pathlib.Path(args.doc).read_text(encoding="utf-8")):
        if not info or info[0] not in ("cpp", "cmake"):
            continue
        checked += 1
        quotes = [word[len("quote="):] for word in info[1:] if word.startswith("quote=")]
        if not quotes:
            failed += 1
            print(f"{args.doc}, block at line {start}: names no file it quotes (```{info[0]} quote=PATH)")
            continue
        path = source / quotes[0]
        if not path.is_file():
            failed += 1
            print(f"{args.doc}, block at line {start}: {quotes[0]} does not exist")
        elif not contains(path.read_text(encoding="utf-8").splitlines(), lines):
            failed += 1
            print(f"{args.doc}, block at line {start}: {quotes[0]} does not hold these {len(lines)} lines")
    if not checked:
        sys.exit(f"{args.doc}: no block of C++ or CMake")
    print(f"{checked - failed} of {checked} quoted blocks are their sources' code")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
