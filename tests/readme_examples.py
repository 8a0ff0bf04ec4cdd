#!/usr/bin/env python3
"""Runs the command examples of a README that are marked as runnable: every
fenced block whose info string is `sh runnable`. Each block runs as one bash
script with -e and pipefail, in a scratch folder that sees the checkout's examples/ and
tests/, with `build/debug/bin/` standing for the build's own program folder.
A trailing `# prints TEXT` comment on a command must match what it printed.
Fails, naming the block and its output, when a command fails or prints
something else.

  readme_examples.py --readme README.md --source DIR --bin DIR --work DIR
"""
import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys

FENCE = re.compile(r"^```(.*)$")


def runnable_blocks(text):
    blocks, current, start = [], None, 0
    for number, line in enumerate(text.splitlines(), 1):
        fence = FENCE.match(line)
        if fence and current is None:
            current, start = ([] if fence.group(1).split() == ["sh", "runnable"] else None), number
            if current is None:
                current = False  # a block of another kind: skipped to its end
        elif fence:
            if current is not False:
                blocks.append((start, current))
            current = None
        elif current not in (None, False):
            current.append(line)
    return blocks


def checked_commands(lines):
    """The commands that end in `# prints TEXT`, continuation lines joined, with TEXT."""
    pending = ""
    for line in lines:
        if line.endswith("\\"):
            pending += line[:-1] + " "
            continue
        command, pending = pending + line, ""
        match = re.search(r"\s#\s*prints (.*)$", command)
        if match:
            yield command, match.group(1).strip()


def run(script, work, programs):
    return subprocess.run(["bash", "-c", "set -eo pipefail\n" + script.replace("build/debug/bin/", programs)],
                          cwd=work, capture_output=True, text=True)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--readme", "--source", "--bin", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    text = pathlib.Path(args.readme).read_text(encoding="utf-8")
    blocks = runnable_blocks(text)
    if not blocks:
        sys.exit(f"{args.readme}: no block marked sh runnable")
    work = pathlib.Path(args.work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    for folder in ("examples", "tests"):
        os.symlink(pathlib.Path(args.source).resolve() / folder, work / folder)
    programs = str(pathlib.Path(args.bin).resolve()) + "/"
    failed = checks = 0
    for start, lines in blocks:
        checks += 1
        block = run("\n".join(lines), work, programs)
        if block.returncode != 0:
            failed += 1
            tail = "\n".join(block.stdout.splitlines()[-10:])  # what the failing command printed, last
            print(f"{args.readme}, block at line {start}: exit status {block.returncode}\n{tail}\n{block.stderr}")
        for command, expected in checked_commands(lines):
            checks += 1
            output = run(command, work, programs).stdout.strip()
            if output != expected:
                failed += 1
                print(f"{args.readme}, block at line {start}: printed {output!r}, not {expected!r}\n  {command}")
    print(f"{checks - failed} of {checks} README checks passed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
