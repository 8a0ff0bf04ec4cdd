#!/usr/bin/env python3
"""Makes docs/nodes.md from docs/nodes.md.in and what `nodehost list --json` says
of the loaded module: each {{params:NODE}} line becomes that node's parameter
table, with the type, default and range the module gives and the unit and
meaning below. Fails when the module and the units below disagree (a parameter
added, removed or renamed on one side only).

  scripts/nodes_doc.py NODEHOST            writes docs/nodes.md
  scripts/nodes_doc.py NODEHOST --check    fails if docs/nodes.md is not what it would write
"""
import json
import math
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TEMPLATE = ROOT / "docs" / "nodes.md.in"
PAGE = ROOT / "docs" / "nodes.md"

# (node, parameter): (unit, meaning). The names are the module's, letter for letter.
UNITS = {
    ("Planet Slope", "Position"): ("metres, planet space", "where to ask the core; usually the position source"),
    ("Planet Slope", "Smoothing Area"): ("square metres", "the area the terrain is smoothed over; the context's minimum area where that is larger"),
    ("Smooth Ocean Depth", "Position"): ("metres, planet space", "where to ask the core"),
    ("Smooth Ocean Depth", "Smoothing Area"): ("square metres", "as for Planet Slope"),
    ("Real Power", "Base"): ("any", "the value raised; its sign is kept"),
    ("Real Power", "Exponent"): ("none", "the power of the base's magnitude"),
    ("dP", "Position"): ("metres, planet space", "where to sample the planet object"),
    ("Slope Ratio", "Slope"): ("cosine, no unit", "a slope as Planet Slope gives it: 1 flat, 0 vertical"),
    ("Slope Ratio", "Floor"): ("rise over run", "the smallest ratio given"),
    ("Slope Ratio", "Cieling"): ("rise over run", "the largest ratio given"),
    ("Color Blends", "Base Color"): ("colour, 0 to 1 a channel", "the colour blended onto; its alpha is not used"),
    ("Color Blends", "Blend Color"): ("colour, 0 to 1 a channel", "the colour blended on; its alpha is not used"),
    ("Color Blends", "Opacity"): ("share, 0 to 1", "how much of the blend result; outside 0 to 1 it extrapolates"),
    ("Color Blends", "Blend Type"): ("choice", "one of the 21 blend types below, by name"),
    ("Compass Vector", "Position"): ("metres, planet space", "the point the direction starts from"),
    ("Compass Vector", "Compass Heading"): ("degrees", "the turn about the position's direction from heading 0"),
}

LARGEST = sys.float_info.max


def number(d):
    if isinstance(d, str):  # "nan", "inf", "-inf"
        return d
    if abs(d) == LARGEST:
        return ("−" if d < 0 else "") + "largest double"
    if d == int(d) and abs(d) < 1e6:
        return str(int(d))
    text = f"{d:g}" if abs(d) >= 1e6 else repr(d)
    if "e" in text:
        mantissa, exponent = text.split("e")
        return f"{mantissa}e{int(exponent)}"
    return text


def value(v):
    if isinstance(v, list):
        return "(" + ", ".join(number(x) for x in v) + ")"
    if isinstance(v, str):
        return f'"{v}"'
    return number(v)


def param_table(node):
    rows = ["| parameter | type | default | range | unit | what it is |", "|---|---|---|---|---|---|"]
    for p in node["params"]:
        key = (node["name"], p["name"])
        if key not in UNITS:
            sys.exit(f"nodes_doc.py: the module's parameter \"{p['name']}\" of \"{node['name']}\" has no unit here")
        unit, meaning = UNITS[key]
        if "choices" in p:
            selected = int(p["default"].split("|")[0])
            default = f'"{p["choices"][selected]}"'
            span = f"one of {len(p['choices'])}"
        else:
            default = value(p["default"])
            low = p["min"] if isinstance(p["min"], list) else [p["min"]]
            high = p["max"] if isinstance(p["max"], list) else [p["max"]]
            unbounded = all(x == -LARGEST for x in low) and all(x == LARGEST for x in high)
            span = "none" if unbounded else f"{value(p['min'])} to {value(p['max'])}"
        rows.append(f"| \"{p['name']}\" | {p['type']} | {default} | {span} | {unit} | {meaning} |")
    return "\n".join(rows)


def render(listing):
    nodes = {n["name"]: n for n in listing["nodes"]}
    known = {(n, p["name"]) for n, node in nodes.items() for p in node["params"]}
    stale = sorted(set(UNITS) - known)
    if stale:
        sys.exit(f"nodes_doc.py: the module has no parameter {stale[0][1]!r} of {stale[0][0]!r}")
    text = TEMPLATE.read_text(encoding="utf-8")
    seen = set()

    def table(match):
        name = match.group(1)
        if name not in nodes:
            sys.exit(f"nodes_doc.py: the module has no node {name!r}")
        seen.add(name)
        return param_table(nodes[name])

    text = re.sub(r"^\{\{params:(.+)\}\}$", table, text, flags=re.M)
    missing = sorted(set(nodes) - seen)
    if missing:
        sys.exit(f"nodes_doc.py: the page has no parameter table for {missing[0]!r}")
    header = "<!-- Made by scripts/nodes_doc.py from docs/nodes.md.in and `nodehost list --json`: edit those. -->\n"
    return header + text


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "--check"):
        sys.exit(__doc__)
    listing = json.loads(subprocess.run([sys.argv[1], "list", "--json"], check=True, capture_output=True,
                                        text=True).stdout)
    page = render(listing)
    if len(sys.argv) == 3:
        if not PAGE.exists() or PAGE.read_text(encoding="utf-8") != page:
            sys.exit("docs/nodes.md and the module disagree: run scripts/nodes_doc.py "
                     f"{sys.argv[1]} and review the change")
        print("docs/nodes.md agrees with the module")
    else:
        PAGE.write_text(page, encoding="utf-8")
        print(f"wrote {PAGE.relative_to(ROOT)}")


if __name__ == "__main__":
    main()
