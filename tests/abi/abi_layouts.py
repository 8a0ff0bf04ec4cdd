#!/usr/bin/env python3
"""The framework's classes and a node of each kind as two compilers lay them out.

clang compiles the promised headers, the four nodes (dP for the double skeleton,
Color Blends for Color, Compass Vector for Vec3d, Real Power for a node that
writes all nine outputs), the factories and the stand-in's framework sources for
32-bit Windows twice: for the MSVC ABI (i686-pc-windows-msvc), which is how the
host's compiler lays them out, and for the GNU ABI of this project's MinGW-w64
build (i686-w64-windows-gnu). Both use MinGW-w64's C++ and C headers, so the
standard library's own records are MinGW's in both; the framework's tables of
virtual operations and its classes are each ABI's own.

Each ABI is laid out twice: with the overload groups of function.h in the order
of declaration, and as the build option VN_OVERLOADS_REVERSED declares them.
Of each dump it keeps the tables of virtual operations and the record layouts
of the classes in CLASSES (members, not the standard library's insides) and
compares them with the file committed for that ABI and order (ABI.txt,
ABI-reversed.txt). --update writes the files.

Usage: abi_layouts.py --clang CLANG --mingw-cxx DIR --mingw-sysroot DIR --source DIR
                      --expected DIR [--update]
"""
import argparse
import concurrent.futures
import difflib
import pathlib
import re
import subprocess
import sys

# The framework's classes, the value types and a node of each kind, in the order
# they are written out.
CLASSES = [
    "Plugin", "Plugged", "ParamObj", "Function", "Param", "SParam<double>", "SParam<Vec3d>",
    "SParam<ColorA>", "SParam<std::string>", "FunContext", "Core", "PlanetObject", "EnumStringParser",
    "Matrix", "Vec2d", "Vec3d", "Vec4d", "Quaternion", "Color", "ColorA", "TextTriple",
    "nodes::NodeBase", "FdP", "FColorBlends", "FCompassVector", "FRealPower",
]

SOURCES = [
    "nodes/dp.cpp", "nodes/color_blends.cpp", "nodes/compass_vector.cpp", "nodes/real_power.cpp",
    "plugin/registry.cpp", "host/src/vorn/function.cpp", "host/src/vorn/param.cpp",
    "host/src/vorn/core.cpp",
]

ABIS = {
    "msvc-x86": ["--target=i686-pc-windows-msvc", "-fgnuc-version=12.2", "-D_ALLOCA_S_MARKER_SIZE=8",
                 # MinGW's headers test __declspec as a macro, which it is not under
                 # the MSVC target.
                 "-D__declspec=__declspec"],
    "gnu-i686": ["--target=i686-w64-windows-gnu"],
}


def canonical(name):
    """A class name as CLASSES writes it: no class or struct keyword."""
    name = re.sub(r"\b(class|struct|union) ", "", name.strip())
    return name.replace("std::basic_string<char>", "std::string")


def collapse(text):
    """The chain of the skeleton's derived Evals (nodes::detail::DerivedEval<Node,
    Native, T, the next link>) written as its first link alone."""
    out, i = [], 0
    key = "nodes::detail::DerivedEval<"
    while True:
        j = text.find(key, i)
        if j < 0:
            return "".join(out) + text[i:]
        # The link's own three arguments, then skip its base argument.
        depth, k, commas = 1, j + len(key), 0
        while depth:
            c = text[k]
            if c == "<":
                depth += 1
            elif c == ">":
                depth -= 1
            elif c == "," and depth == 1:
                commas += 1
                if commas == 3:
                    head = text[j:k]
            k += 1
        out.append(text[i:j] + head + ", ...>")
        i = k


def compile_dump(args, abi, defines, source):
    root = pathlib.Path(args.source)
    command = [args.clang, *ABIS[abi], "-std=c++20", "-nostdinc++", "-isystem", args.mingw_cxx,
               "-isystem", f"{args.mingw_cxx}/i686-w64-mingw32", "-isystem", f"{args.mingw_sysroot}/include",
               "-I", root / "host/include", "-I", root / "host/standin/include", "-I", root / "host/src",
               "-I", root / "nodes/include", "-I", root / "plugin/include", "-DVORN_BUILD",
               *[f"-D{d}" for d in defines], "-c", "-o", "/dev/null",
               "-Xclang", "-fdump-vtable-layouts", "-Xclang", "-fdump-record-layouts", root / source]
    run = subprocess.run([str(c) for c in command], capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f"{abi}: clang failed on {source}:\n{run.stderr}")
    return run.stdout


def tables(dump):
    """The tables of virtual operations, by class: the whole table of each class."""
    found = {}
    entries = None
    for line in dump.splitlines():
        head = re.match(r"(VFTable|Vtable) for (.*) \(\d+ entries\)\.$", line.strip())
        if head:
            # MSVC names the path of bases ('Plugged' in 'ParamObj' in 'Function');
            # the class is the last.
            names = [canonical(n) for n in re.findall(r"'([^']*)'", head.group(2))]
            entries = []
            path = []
            for n in names:  # the chain of derived Evals as one step of the path
                if path and path[-1][0] == n:
                    path[-1][1] += 1
                else:
                    path.append([n, 1])
            title = "table of virtual operations: " + " in ".join(n if k == 1 else f"{n} x{k}" for n, k in path)
            found.setdefault(names[-1], {})[title] = entries
        elif entries is not None:
            if not line.strip() or "|" not in line and not line.strip().startswith("--"):
                entries = None
            elif "|" in line:
                entry = canonical(re.sub(r"\s+", " ", line.strip()))
                entries.append(collapse(re.sub(r" \[Node = [^\]]*\]", "", entry)))
    return found


def records(dump):
    """The record layouts, by class: bases expanded, members as one line each."""
    found = {}
    for block in dump.split("*** Dumping AST Record Layout")[1:]:
        # The layout proper: up to the closing nvsize; what follows is other dumps.
        lines = []
        for line in block.splitlines():
            if not re.match(r"\s*\d* \| ", line):
                if lines:
                    break
                continue
            lines.append(line)
            if "nvalign=" in line:
                break
        if not lines:
            continue
        first = re.match(r"\s*\d+ \| (.*)$", lines[0])
        if not first:
            continue
        cls = canonical(first.group(1))
        if cls not in CLASSES or cls in found:
            continue
        kept, size = [], []
        expand, links = {0: True}, {}
        for line in lines:
            m = re.match(r"\s*(\d*) \|( *)(.*)$", line)
            offset, indent, what = m.group(1), len(m.group(2)) - 1, m.group(3)
            if not offset:  # the closing [sizeof=..., align=..., nvsize=..., nvalign=...]
                size.append(what.strip())
                continue
            depth = indent // 2
            if not all(expand.get(d, False) for d in range(depth)):
                continue
            expand[depth] = depth == 0 or "base)" in what
            for table in (expand, links):
                for d in [d for d in table if d > depth]:
                    del table[d]
            what = canonical(re.sub(r" \(anonymous at [^)]*\)", " (anonymous)", what))
            # The skeleton's chain of derived Evals is shown as its first link.
            links[depth] = what.startswith("nodes::detail::DerivedEval<")
            if links[depth] and links.get(depth - 1, False):
                continue
            shown = depth - sum(1 for d in range(depth) if links.get(d) and links.get(d - 1))
            kept.append(f"{int(offset):4} | {'  ' * shown}{collapse(what)}")
        found[cls] = kept + ["     | " + " ".join(size)]
    return found


# The two orders of the overload groups: the file's suffix and the defines.
ORDERS = {"": [], "-reversed": ["VORN_OVERLOADS_REVERSED"]}


def layout(args, abi, defines):
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        dumps = list(pool.map(lambda s: compile_dump(args, abi, defines, s), SOURCES))
    all_tables, all_records = {}, {}
    for dump in dumps:
        for cls, t in tables(dump).items():
            all_tables.setdefault(cls, {}).update(t)
        for cls, r in records(dump).items():
            all_records.setdefault(cls, r)
    order = " with VORN_OVERLOADS_REVERSED" if defines else ""
    out = [f"# {abi}{order}: the tables of virtual operations and the record layouts of the framework's",
           "# classes and of a node of each kind, as clang lays them out for this ABI",
           "# (tests/abi/abi_layouts.py; --update rewrites this file).", ""]
    for cls in CLASSES:
        if cls not in all_records:
            raise SystemExit(f"{abi}: no record layout of {cls} in the dumps")
        out.append(f"## {cls}")
        out.append("record layout:")
        out.extend(all_records[cls])
        for title, entries in sorted(all_tables.get(cls, {}).items()):
            out.append(title + ":")
            out.extend(entries)
        out.append("")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--clang", required=True)
    parser.add_argument("--mingw-cxx", required=True)
    parser.add_argument("--mingw-sysroot", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--expected", required=True)
    parser.add_argument("--update", action="store_true")
    args = parser.parse_args()
    failed = False
    for abi, (suffix, defines) in [(abi, order) for abi in ABIS for order in ORDERS.items()]:
        text = layout(args, abi, defines)
        path = pathlib.Path(args.expected) / f"{abi}{suffix}.txt"
        if args.update:
            path.write_text(text)
            print(f"wrote {path}")
            continue
        expected = path.read_text() if path.exists() else ""
        if text != expected:
            failed = True
            diff = difflib.unified_diff(expected.splitlines(), text.splitlines(), str(path), "now", lineterm="")
            print(f"{abi}: the layouts differ from {path}:\n" + "\n".join(diff))
        else:
            print(f"{abi}: as in {path}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
