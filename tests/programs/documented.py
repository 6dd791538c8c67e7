#!/usr/bin/env python3
"""What the programs read from the environment, and their exit codes, as
README, each program's --help and each manual page tell them: all read
from the files and the programs themselves, and held to one list, the
names the sources read."""

import argparse
import os
import re
import subprocess
import sys

NAME = r"[A-Z][A-Z0-9_]+"
# A name read where the sources read the environment: getenv, SDL_getenv,
# the platform's settings::Read and Named, the programs' pc::Setting.
READ_CALL = re.compile(r"\b(?:getenv|SDL_getenv|Read|Named|Setting)\(\"(" + NAME + r")\"")
SOURCE_FOLDERS = ("platform", "shared", "cgaview", "vgaview", "converter")
# wevlin shows no picture: of the settings it reads these only.
WEVLIN_READS = {"PC_HEAP", "GIF_VERSIONS"}
SUITE_EXIT_CODES = {"0", "1", "2", "100", "101", "106", "203", "128+N"}


def names_read_by_sources(source):
    found = set()
    for folder in SOURCE_FOLDERS:
        for root, _, files in os.walk(os.path.join(source, folder)):
            for name in files:
                if name.endswith((".cpp", ".h")):
                    with open(os.path.join(root, name), encoding="utf-8") as f:
                        found.update(READ_CALL.findall(f.read()))
    return found


def section(text, start, end):
    """The lines from the one that matches start up to the next that
    matches end (or the end of the text); [] when start is not there."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if re.match(start, line):
            rest = lines[i + 1:]
            for j, later in enumerate(rest):
                if re.match(end, later):
                    return rest[:j]
            return rest
    return []


def readme_tables(lines):
    """The first cells of each markdown table among the lines, one list a table."""
    tables, current = [], None
    for line in lines:
        if line.startswith("|"):
            cell = line.split("|")[1].strip()
            if current is None:
                current = []
                tables.append(current)
            elif not set(cell) <= {"-"}:
                current.append(cell)
        else:
            current = None
    return tables


def codes_in(cell):
    return {re.sub(r"\s+", "", code) for code in re.findall(r"128 ?\+ ?N|\d+", cell)}


def readme_settings(readme):
    tables = readme_tables(section(readme, r"## Settings$", r"## "))
    return [set(re.findall(r"`(" + NAME + r")`", " ".join(table))) for table in tables]


def readme_exit_codes(readme):
    tables = readme_tables(section(readme, r"## Exit codes$", r"## "))
    return set().union(*(codes_in(cell) for cell in tables[0])) if tables else set()


def help_settings(text):
    lines = section(text, r"Settings \(environment\):$", r"Exit codes:$")
    found = set()
    for line in lines:
        m = re.match(r"  (" + NAME + r")=", line) or \
            re.match(r"  (" + NAME + r"(?:, " + NAME + r")*)(?:\s\s|$)", line)
        if m:
            found.update(m.group(1).split(", "))
    return found


def help_exit_codes(text):
    found = set()
    for line in section(text, r"Exit codes:$", r"$^"):
        m = re.match(r"  (\d+(?:, \d+)*|128\+N)\s", line)
        if m:
            found.update(codes_in(m.group(1)))
    return found


def man_tagged(page, heading):
    """The words tagged (.TP, then .B or .BR) in a manual page's section."""
    lines = section(page, r"\.SH " + heading + r"$", r"\.SH ")
    tags = []
    for previous, line in zip(lines, lines[1:]):
        if previous == ".TP" and re.match(r"\.BR? ", line):
            tags.append(line.split(" ", 1)[1])
    return tags


def man_settings(page):
    return {name for tag in man_tagged(page, "ENVIRONMENT") for name in re.findall(NAME, tag)}


def man_exit_codes(page):
    return set().union(*(codes_in(tag) for tag in man_tagged(page, "EXIT STATUS")))


def main():
    parser = argparse.ArgumentParser()
    for name in ("vindra", "panorel", "wevlin", "gifsample"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--source", required=True)
    opts = parser.parse_args()
    failures = []

    def expect(ok, what):
        if not ok:
            failures.append(what)

    with open(os.path.join(opts.source, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    read = names_read_by_sources(opts.source)
    tables = readme_settings(readme)
    expect(len(tables) == 2, f"README's settings: {len(tables)} tables, not the settings and "
                             "the variables also read")
    own, also = (tables + [set(), set()])[:2]
    documented = own | also
    expect(documented == read, "README's settings and what the sources read differ: "
                               f"undocumented {sorted(read - documented)}, "
                               f"not read {sorted(documented - read)}")
    expect(WEVLIN_READS <= own, f"README's settings table lacks {sorted(WEVLIN_READS - own)}")
    expect(readme_exit_codes(readme) == SUITE_EXIT_CODES,
           f"README's exit codes: {sorted(readme_exit_codes(readme))}")

    reads = {"vindra": documented, "panorel": documented, "wevlin": WEVLIN_READS,
             "gifsample": set()}
    for name, expected in reads.items():
        text = subprocess.run([getattr(opts, name), "--help"], capture_output=True,
                              check=True).stdout.decode()
        with open(os.path.join(opts.source, "man", name + ".1"), encoding="utf-8") as f:
            page = f.read()
        for where, found in (("--help", help_settings(text)), ("manual page", man_settings(page))):
            expect(found == expected, f"{name} {where}: settings {sorted(found)}, "
                                      f"the program reads {sorted(expected)}")
        codes = SUITE_EXIT_CODES if name != "gifsample" else {"0", "1", "2"}
        for where, found in (("--help", help_exit_codes(text)), ("manual page",
                                                                  man_exit_codes(page))):
            expect(found == codes, f"{name} {where}: exit codes {sorted(found)}, "
                                   f"not {sorted(codes)}")

    for f in failures:
        print(f)
    print(f"documented: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
