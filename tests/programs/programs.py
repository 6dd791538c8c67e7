#!/usr/bin/env python3
"""The programs run for real, as a user runs them; each kind checks one
behaviour and prints what went wrong."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sweeps"))
from sweep import in_pty  # noqa: E402

TIMEOUT = 30


class Checks:
    def __init__(self, opts, workdir):
        self.opts = opts
        self.workdir = workdir
        self.failures = []

    def expect(self, ok, what):
        if not ok:
            self.failures.append(what)

    def program(self, name):
        return getattr(self.opts, name)

    def env(self, **settings):
        env = dict(os.environ, PC_DISPLAY="none", TERM="xterm-256color")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "PC_CAPTURE", "PC_HEAP"):
            env.pop(name, None)
        env.update(settings)
        return env

    def run(self, argv, keys=b"", **settings):
        return subprocess.run(argv, input=keys, capture_output=True, env=self.env(**settings),
                              cwd=self.workdir, timeout=TIMEOUT)

    def sample(self, name, *options):
        path = os.path.join(self.workdir, name)
        subprocess.run([self.opts.gifsample, *options, path], check=True)
        return path


def options(c):
    """--help, --version, unknown options and "--" in front of a name."""
    usages = {"vindra": "[FILE]", "panorel": "[FILE]", "wevlin": "[INPUT [OUTPUT]]",
              "gifsample": "OUT.gif"}
    for name, operands in usages.items():
        for word in ("-h", "--help"):
            p = c.run([c.program(name), word])
            out = p.stdout.decode()
            c.expect(p.returncode == 0, f"{name} {word}: exit code {p.returncode}")
            c.expect(out.startswith(f"usage: {name} ") and operands in out,
                     f"{name} {word}: no usage line\n{out[:300]}")
            c.expect(p.stderr == b"", f"{name} {word}: wrote to standard error")
            if name != "gifsample":
                for needed in ("--version", "PC_HEAP", "Exit codes", "130"):
                    c.expect(needed in out, f"{name} {word}: the help lacks {needed}")
        p = c.run([c.program(name), "--version"])
        c.expect(p.returncode == 0 and p.stdout.decode() == f"{name} 0.1\n",
                 f"{name} --version: {p.returncode} {p.stdout!r}")
        p = c.run([c.program(name), "--no-such-option"])
        err = p.stderr.decode()
        c.expect(p.returncode == 2 and err.count("\n") == 1 and "--no-such-option" in err
                 and p.stdout == b"", f"{name} with an unknown option: {p.returncode} {err!r}")
    for name in ("vindra", "panorel"):
        c.expect("PC_DISPLAY" in c.run([c.program(name), "--help"]).stdout.decode(),
                 f"{name} --help lacks PC_DISPLAY")
    c.expect("--interlace" in c.run([c.program("wevlin"), "--help"]).stdout.decode(),
             "wevlin --help lacks --interlace")

    # After "--" a name that looks like an option is a file name.
    c.sample("--help", "-s", "16x8", "-b", "2")
    c.sample("--help.gif", "-s", "16x8", "-b", "2")  # panorel adds ".gif"
    for name in ("vindra", "panorel"):
        p = c.run([c.program(name), "--", "--help"], b"\n\n")
        out = p.stdout.decode()
        c.expect(p.returncode == 0 and "Press <Enter> to display" in out,
                 f"{name} -- --help did not show the file named --help: {p.returncode}\n{out}")
    p = c.run([c.program("wevlin"), "-s", "--", "--help", "-out.gif"])
    c.expect(p.returncode == 0 and os.path.exists(os.path.join(c.workdir, "-out.gif")),
             f"wevlin -- --help -out.gif did not convert: {p.returncode}\n{p.stdout[-300:]!r}")
    p = c.run([c.program("gifsample"), "-s", "4x4", "--", "-pic.gif"])
    c.expect(p.returncode == 0 and os.path.exists(os.path.join(c.workdir, "-pic.gif")),
             f"gifsample -- -pic.gif: {p.returncode} {p.stderr!r}")


def settings(c):
    """A setting with a value it does not take: one line on standard error
    naming it, exit code 2, and nothing of the dialogue, on a terminal whose
    mode is left as it was."""
    pic = c.sample("pic.gif", "-s", "16x8", "-b", "2")
    bad = [
        ("vindra", {"PC_DISPLAY": "bogus"}, "PC_DISPLAY"),
        ("panorel", {"PC_DISPLAY": "Window"}, "PC_DISPLAY"),
        ("vindra", {"PC_HEAP": "abc"}, "PC_HEAP"),
        ("panorel", {"PC_HEAP": "-1"}, "PC_HEAP"),
        ("wevlin", {"PC_HEAP": "12k"}, "PC_HEAP"),
        ("vindra", {"PC_CAPTURE": os.path.join(c.workdir, "no-such-folder", "x.png")},
         "PC_CAPTURE"),
        ("panorel", {"PC_CAPTURE": c.workdir}, "PC_CAPTURE"),
    ]
    for name, setting, named in bad:
        code, out, same = in_pty([c.program(name), pic], c.env(**setting), [])
        text = out.decode(errors="replace")
        label = f"{name} {setting}"
        c.expect(code == 2, f"{label}: exit code {code}")
        lines = [line for line in text.splitlines() if line.strip()]
        c.expect(len(lines) == 1 and named in lines[0] and name in lines[0],
                 f"{label}: not one line naming the setting\n{text!r}")
        c.expect("Enter" not in text and "Screen" not in text and "\x1b[?1049h" not in text,
                 f"{label}: the program started\n{text!r}")
        c.expect(same, f"{label}: terminal mode changed")
    # The settings that are good still run, PC_CAPTURE in an existing folder
    # included.
    capture = os.path.join(c.workdir, "shot.png")
    p = c.run([c.program("vindra"), pic], PC_HEAP="100000", PC_CAPTURE=capture)
    c.expect(p.returncode == 0 and os.path.exists(capture),
             f"vindra with good settings: {p.returncode} {p.stderr!r}")
    p = c.run([c.program("wevlin"), "-s", pic, "out.gif"], PC_DISPLAY="bogus")
    c.expect(p.returncode == 0, "wevlin, which shows no picture, refused PC_DISPLAY")


KINDS = {"options": options, "settings": settings}


def main():
    parser = argparse.ArgumentParser()
    for name in ("vindra", "panorel", "wevlin", "gifsample"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("kind", choices=sorted(KINDS))
    opts = parser.parse_args()
    workdir = tempfile.mkdtemp(prefix="programs-")
    try:
        checks = Checks(opts, workdir)
        KINDS[opts.kind](checks)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    for f in checks.failures:
        print(f)
    print(f"{opts.kind}: {len(checks.failures)} failures")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
