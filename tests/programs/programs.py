#!/usr/bin/env python3
"""The programs run for real, as a user runs them; each kind checks one
behaviour and prints what went wrong."""

import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sweeps"))
from sweep import IMAGEMAGICK, PATIENCE, in_pty, start_xvfb  # noqa: E402

TIMEOUT = 30 * PATIENCE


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
                for needed in ("--version", "PC_HEAP", "GIF_VERSIONS", "Exit codes", "130"):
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
        ("vindra", {"PC_TERMINAL": "sixels"}, "PC_TERMINAL"),
        ("panorel", {"PC_TERMINAL": "Kitty"}, "PC_TERMINAL"),
        ("vindra", {"GIF_VERSIONS": "90a"}, "GIF_VERSIONS"),
        ("panorel", {"GIF_VERSIONS": "87a;89a"}, "GIF_VERSIONS"),
        ("wevlin", {"GIF_VERSIONS": "90a"}, "GIF_VERSIONS"),
    ]
    for name, setting, named in bad:
        code, out, same = in_pty([c.program(name), pic], c.env(**setting), [])
        text = out.decode(errors="replace")
        label = f"{name} {setting}"
        c.expect(code == 2, f"{label}: exit code {code}")
        lines = [line for line in text.splitlines() if line.strip()]
        c.expect(len(lines) == 1 and named in lines[0] and lines[0].startswith(f"{name}: "),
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


def on_terminal_output(argv, env, cwd):
    """Runs argv with standard input at its end (/dev/null) and standard
    output and error on a pseudo terminal, as a batch render typed at a
    shell; returns the exit code and what the terminal showed."""
    master, slave = pty.openpty()
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave, env=env,
                            cwd=cwd)
    os.close(slave)
    out = b""
    while True:
        ready, _, _ = select.select([master], [], [], TIMEOUT)
        if not ready:
            proc.kill()
            break
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    os.close(master)
    return proc.wait(timeout=TIMEOUT), out.decode(errors="replace")


def number_at_end(c):
    """The README's batch render of a picture larger than the screen: the
    start line and column asked for read as 0 at the end of the input, and
    the screen shows the picture's top left corner."""
    from PIL import Image
    pic = os.path.join(c.workdir, "large.gif")
    subprocess.run([IMAGEMAGICK, "-size", "400x300", "plasma:", "-colors", "16", "gif87:" + pic],
                   check=True)
    with Image.open(pic) as im:
        corner = [v % 4 for v in im.crop((0, 0, 320, 200)).getdata()]
    capture = os.path.join(c.workdir, "out.png")
    code, out = on_terminal_output([c.program("vindra"), pic],
                                   c.env(PC_DISPLAY="none", PC_CAPTURE=capture), c.workdir)
    c.expect(code == 0 and "Runtime error" not in out, f"vindra batch render: {code}\n{out}")
    c.expect(out.count("begin with") == 2, f"vindra asked no start line and column:\n{out}")
    if os.path.exists(capture):
        with Image.open(capture) as shot:
            c.expect(list(shot.getdata()) == corner, "the screen is not the picture's corner")
    else:
        c.expect(False, "no capture written")
    # Panorel's scroll loop ends at the end of the input too.
    code, out = on_terminal_output([c.program("panorel"), pic], c.env(PC_DISPLAY="none"),
                                   c.workdir)
    c.expect(code == 0, f"panorel batch render: {code}\n{out}")


def batch_animation(c):
    """The README's batch render of an animation: nobody sees its frames, so
    their delays (three of 655 s here) are not waited out, and the capture is
    the one the same animation without delays gives."""
    shots = {}
    for delay in (0, 65535):
        pic = os.path.join(c.workdir, f"anim{delay}.gif")
        subprocess.run([IMAGEMAGICK, "-delay", str(delay), "-size", "32x24", "xc:red", "xc:lime",
                        "xc:blue", "gif:" + pic], check=True)
        capture = os.path.join(c.workdir, f"anim{delay}.png")
        try:
            proc = c.run([c.program("vindra"), pic], PC_CAPTURE=capture, GIF_VERSIONS="87a,89a")
            c.expect(proc.returncode == 0, f"delay {delay}: exit code {proc.returncode}")
        except subprocess.TimeoutExpired:
            c.expect(False, f"delay {delay}: still running after {TIMEOUT} s")
        if os.path.exists(capture):
            with open(capture, "rb") as f:
                shots[delay] = f.read()
    c.expect(0 in shots and shots.get(0) == shots.get(65535),
             "the captures with and without delays differ or are missing")


def wevlin_stopped(c):
    """Ctrl-C or SIGTERM in the middle of a conversion leaves no new file and
    an old file of the output's name as it was."""
    pic = c.sample("pic.gif", "-s", "40x30", "-b", "4", "-n", "2")
    out = os.path.join(c.workdir, "out.gif")
    for stop in (b"\x03", signal.SIGTERM):
        with open(out, "wb") as f:
            f.write(b"old")
        code, text, same = in_pty([c.program("wevlin"), pic, out], c.env(),
                                  [(b"[Y/n]", b"y"), (b"[Y/n]", stop)])
        label = f"wevlin stopped by {stop!r}"
        c.expect(code in (130, 143), f"{label}: exit code {code}\n{text[-300:]!r}")
        with open(out, "rb") as f:
            c.expect(f.read() == b"old", f"{label}: the old output changed")
        c.expect(sorted(os.listdir(c.workdir)) == ["out.gif", "pic.gif"],
                 f"{label}: files left: {sorted(os.listdir(c.workdir))}")
        c.expect(same, f"{label}: terminal mode not restored")


def stopped_on_a_pipe(c):
    """A stop signal ends a program waiting on a named pipe: for its input
    when no writer has opened the pipe yet or the writer stalls after a few
    bytes, and for Wevlin's output when no reader has opened it or the reader
    reads nothing. The code is 128 + the signal, the terminal comes back and
    no file is left (Wevlin's output being written is removed)."""
    import threading
    fifo = os.path.join(c.workdir, "pipe.gif")
    out = os.path.join(c.workdir, "out.gif")
    # A picture whose copy is larger than the pipe and Wevlin's buffer hold.
    pic = c.sample("noise.gif", "-s", "1024x480", "-p", "plasma")
    cases = [("wevlin", signal.SIGTERM, None, [fifo, out]),
             ("wevlin", signal.SIGINT, b"GIF87a\x28", [fifo, out]),
             ("vindra", signal.SIGHUP, None, [fifo]),
             ("panorel", signal.SIGTERM, b"GIF87a", [fifo]),
             ("wevlin", signal.SIGHUP, None, [pic, fifo]),
             ("wevlin", signal.SIGTERM, b"", [pic, fifo])]
    for name, stop, stalled, files in cases:
        os.mkfifo(fifo)
        release = threading.Event()
        reads = files[0] != fifo

        def other_end():
            # Returns once the program opens its end of the pipe.
            fd = os.open(fifo, os.O_RDONLY if reads else os.O_WRONLY)
            if not reads:
                os.write(fd, stalled)
            release.wait(TIMEOUT)
            os.close(fd)
        thread = threading.Thread(target=other_end, daemon=True)
        if stalled is not None:
            thread.start()
        argv = [c.program(name)] + (["-s"] if name == "wevlin" else []) + files
        code, text, same = in_pty(argv, c.env(), [(b"Copyright" if name == "wevlin" else b"",
                                                   stop)])
        label = (f"{name} {'writing' if reads else 'reading'} a pipe "
                 f"{'stalled' if stalled is not None else 'not opened'}, {stop!r}")
        c.expect(code == 128 + stop, f"{label}: exit code {code}\n{text[-300:]!r}")
        c.expect(same, f"{label}: terminal mode not restored")
        release.set()
        if stalled is not None:
            thread.join(TIMEOUT)
        os.unlink(fifo)
        left = sorted(set(os.listdir(c.workdir)) - {"noise.gif"})
        c.expect(left == [], f"{label}: files left: {left}")


def as_it_comes(c):
    """A file through a named pipe is read as its bytes arrive: the writer
    sends the first part, waits until the program has shown what it read of
    it (Wevlin the first rows of the first image, the viewers the question
    after the screen), then sends the rest. The end is that of the file read
    from disk. Nothing is timed: the timeout only catches a program that
    waits for the bytes not sent yet."""
    import threading
    pic = c.sample("pic.gif", "-s", "64x48", "-b", "4", "-n", "2")
    with open(pic, "rb") as f:
        data = f.read()
    fifo = os.path.join(c.workdir, "pipe.gif")
    cases = [("wevlin", [fifo, "out.gif"], b"nn", b"Decoding...\n    0", {}),
             ("vindra", [fifo], b"\r", b"Press <Enter> to display", {}),
             ("panorel", [fifo], b"\r", b"Press <Enter>", {})]
    for name, args, keys, shown, settings in cases:
        label = f"{name} on a pipe"
        results = {}
        for source in ("pipe", "file"):
            capture = os.path.join(c.workdir, f"{name}-{source}.png")
            env = c.env(PC_CAPTURE=capture, **settings)
            argv = [c.program(name)] + ([pic] + args[1:] if source == "file" else args)
            if source == "file":
                p = subprocess.run(argv, input=keys, capture_output=True, env=env,
                                   cwd=c.workdir, timeout=TIMEOUT)
                results[source] = (p.returncode, p.stdout, capture)
                continue
            os.mkfifo(fifo)
            proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, env=env, cwd=c.workdir)
            proc.stdin.write(keys)
            proc.stdin.close()
            out = bytearray()
            seen = threading.Event()

            def read_output():
                for chunk in iter(lambda: proc.stdout.read1(4096), b""):
                    out.extend(chunk)
                    if shown in out:
                        seen.set()
            reader = threading.Thread(target=read_output, daemon=True)
            reader.start()
            fd = os.open(fifo, os.O_WRONLY)
            os.write(fd, data[:len(data) // 3])
            came = seen.wait(TIMEOUT)
            c.expect(came, f"{label}: nothing shown of the first part before the rest came\n"
                     f"{bytes(out)[-300:]!r}")
            os.write(fd, data[len(data) // 3:])
            os.close(fd)
            try:
                proc.wait(TIMEOUT)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
            reader.join(TIMEOUT)
            os.unlink(fifo)
            results[source] = (proc.returncode, bytes(out), capture)
        (pipe_code, pipe_out, pipe_png), (file_code, file_out, file_png) = \
            results["pipe"], results["file"]
        c.expect(pipe_code == 0 and file_code == 0, f"{label}: exit codes {pipe_code}, {file_code}")
        c.expect(pipe_out.replace(fifo.encode(), pic.encode()) == file_out,
                 f"{label}: the console differs from the file's")
        if name == "wevlin":
            continue
        with open(pipe_png, "rb") as a, open(file_png, "rb") as b:
            c.expect(a.read() == b.read(), f"{label}: the capture differs from the file's")


def wevlin_filter(c):
    """Wevlin with -i or -s, as a filter in a script: both names or a usage
    error; -q quiet on success; every failure one line on standard error
    naming the file; "-" for standard input and output, the console then on
    standard error."""
    wevlin = c.program("wevlin")
    pic = c.sample("pic.gif", "-s", "40x30", "-b", "4", "-n", "2")
    with open(pic, "rb") as f:
        data = f.read()
    ref = os.path.join(c.workdir, "ref.gif")
    p = c.run([wevlin, "-s", "-q", pic, ref])
    c.expect((p.returncode, p.stdout, p.stderr) == (0, b"", b""),
             f"-s -q: {p.returncode} {p.stdout[:200]!r} {p.stderr!r}")
    with open(ref, "rb") as f:
        converted = f.read()

    for args in (["-i", "-q", "pic.gif"], ["-s"], ["-i", "a.gif", "b.gif", "c.gif"]):
        before = sorted(os.listdir(c.workdir))
        p = c.run([wevlin] + args, b"out.gif\n")
        err = p.stderr.decode()
        c.expect(p.returncode == 2 and p.stdout == b"" and err.count("\n") == 1
                 and err.startswith("wevlin: "), f"{args}: {p.returncode} {p.stdout!r} {err!r}")
        c.expect(sorted(os.listdir(c.workdir)) == before, f"{args}: files made")

    files = {"bad.gif": b"\x89PNG\r\n\x1a\n0000", "anim.gif": b"GIF89a" + data[6:],
             "big.gif": b"GIF87a\x4c\x04\x02\x00\x00\x00\x00", "cut.gif": data[:60]}
    for name, content in files.items():
        with open(os.path.join(c.workdir, name), "wb") as f:
            f.write(content)
    failures = [
        ("bad.gif", "out.gif", 1, "wevlin: bad.gif: Invalid GIF ID"),
        ("anim.gif", "out.gif", 1, "wevlin: anim.gif: Invalid GIF ID. The file is GIF89a; "
                                   "GIF_VERSIONS=87a,89a opens it."),
        ("none.gif", "out.gif", 1, "wevlin: none.gif: GIF datafile could not be found."),
        ("big.gif", "out.gif", 1, "wevlin: big.gif: Screen too big: 1100 x 2, at most 1024 x 480"),
        ("cut.gif", "out.gif", 100,
         "wevlin: cut.gif: the file ends inside a record (run-time error 100)"),
        ("pic.gif", "no/out.gif", 1, "wevlin: no/out.gif: GIF output file could not be opened."),
        ("pic.gif", "pic.gif", 1, "wevlin: pic.gif: GIF output file could not be opened."),
    ]
    for quiet in ([], ["-q"]):
        for source, target, code, line in failures:
            p = c.run([wevlin, "-s"] + quiet + [source, target])
            label = f"wevlin -s {quiet} {source} {target}"
            c.expect(p.returncode == code and p.stderr.decode() == line + "\n",
                     f"{label}: {p.returncode} {p.stderr!r}")
            c.expect(not os.path.exists(os.path.join(c.workdir, "out.gif")), f"{label}: output left")

    p = c.run([wevlin, "-s", "-q", "-", "-"], data)
    c.expect((p.returncode, p.stdout, p.stderr) == (0, converted, b""),
             f"- -: {p.returncode}, {len(p.stdout)} bytes out, {p.stderr[:200]!r}")
    p = c.run([wevlin, "-s", pic, "-"])
    c.expect(p.returncode == 0 and p.stdout == converted and b"GIF Terminator" in p.stderr,
             f"{pic} -: {p.returncode}, {len(p.stdout)} bytes out, {p.stderr[-200:]!r}")
    out = os.path.join(c.workdir, "out.gif")
    p = c.run([wevlin, "-s", "-", out], data)
    c.expect(p.returncode == 0 and b"GIF Terminator" in p.stdout and p.stderr == b"",
             f"- {out}: {p.returncode} {p.stderr!r}")
    with open(out, "rb") as f:
        c.expect(f.read() == converted, f"- {out}: not the conversion of the file")
    p = c.run([wevlin, "-s", "-", "-"], b"GIF87")
    c.expect(p.returncode == 100 and p.stdout == b"" and p.stderr.decode().endswith(
        "wevlin: standard input: the file ends inside a record (run-time error 100)\n"),
             f"a cut standard input: {p.returncode} {p.stdout!r} {p.stderr!r}")


def viewers_say(c):
    """The viewers say on standard error what the screen cannot: a file cut
    inside a raster, before an image's raster or before its trailer, and a
    display chosen for the user that shows nothing (and how to choose one).
    The exit codes are those of the runs that say nothing."""
    pic = c.sample("pic.gif", "-s", "64x48", "-b", "4")
    with open(pic, "rb") as f:
        data = f.read()
    files = {"cut.gif": (data[:len(data) // 2], 0, "the file ends inside image 1's raster"),
             "open.gif": (data[:-1], 0, "the file ends before its trailer"),
             "head.gif": (data[:13 + 48 + 5], 1, "the file ends before image 1's raster")}
    for viewer in ("vindra", "panorel"):
        for name, (content, code, line) in files.items():
            path = os.path.join(c.workdir, name)
            with open(path, "wb") as f:
                f.write(content)
            p = c.run([c.program(viewer), path])
            c.expect(p.returncode == code and p.stderr.decode() == f"{viewer}: {path}: {line}\n",
                     f"{viewer} {name}: {p.returncode} {p.stderr!r}")
        unseen = f"{viewer}: no display showed the picture: no window opened, and "
        how = "; PC_DISPLAY=window or PC_DISPLAY=terminal chooses one"
        for settings, said in (({}, "standard output is no terminal"),
                               ({"PC_DISPLAY": "none"}, None),
                               ({"PC_CAPTURE": os.path.join(c.workdir, "shot.png")}, None)):
            env = c.env(**settings)
            if "PC_DISPLAY" not in settings:
                env.pop("PC_DISPLAY")
            p = subprocess.run([c.program(viewer), pic], input=b"\r", capture_output=True,
                               env=env, cwd=c.workdir, timeout=TIMEOUT)
            err = p.stderr.decode()
            ok = err.startswith(unseen + said + how) and err.count("\n") == 1 if said else err == ""
            c.expect(p.returncode == 0 and ok, f"{viewer} {settings}: {p.returncode} {err!r}")
        env = c.env(TERM="dumb")
        env.pop("PC_DISPLAY")
        code, out, same = in_pty([c.program(viewer), pic], env,
                                 [(b"Enter", b"\r"), (b"\x07", b"\x1b" if viewer == "panorel" else b"\r")])
        text = out.decode(errors="replace")
        c.expect(code == 0 and same and unseen + "the terminal shows no colour (TERM=dumb)" + how
                 in text, f"{viewer} with TERM=dumb: {code} {text[-400:]!r}")


def stripes(c):
    """A 320 x 200 GIF87a picture of rows in colours 1 and 2 by turns."""
    from PIL import Image
    path = os.path.join(c.workdir, "stripes.gif")
    im = Image.new("P", (320, 200))
    im.putpalette([0, 0, 0, 0, 170, 0, 170, 0, 0, 170, 85, 0] + [0] * (252 * 3))
    im.putdata([1 if y % 2 == 0 else 2 for y in range(200) for x in range(320)])
    im.save(path)
    return path


def quiet_fallbacks(c):
    """No word from the libraries underneath when there is no sound card or
    no desktop, and no picture on a terminal without colour unless asked."""
    pic = c.sample("pic.gif", "-s", "16x8", "-b", "2")
    no_desktop = c.env(PC_DISPLAY="window", TERM="xterm-256color")
    code, out, same = in_pty([c.program("vindra"), pic], no_desktop,
                             [(b"display", b"\r"), (b"\x07", b"\r")])
    text = out.decode(errors="replace")
    c.expect(code == 0 and same, f"window without a desktop: {code}")
    c.expect("ALSA" not in text and "XDG_RUNTIME_DIR" not in text and "error" not in text,
             f"window without a desktop: the libraries spoke\n{text!r}")
    c.expect("\x1b[?1049h" in text, "window without a desktop: no terminal picture")
    for term, display, shown in (("dumb", None, False), ("", None, False), ("vt100", None, False),
                                 ("dumb", "terminal", True), ("xterm-256color", None, True)):
        env = c.env(TERM=term)
        env.pop("PC_DISPLAY")
        if display:
            env["PC_DISPLAY"] = display
        code, out, same = in_pty([c.program("vindra"), pic], env,
                                 [(b"display", b"\r"), (b"\x07", b"\r")])
        label = f"TERM={term!r} PC_DISPLAY={display}"
        c.expect(code == 0 and same, f"{label}: exit code {code}")
        c.expect(("\x1b[?1049h" in out.decode(errors="replace")) == shown,
                 f"{label}: the picture was {'not ' if shown else ''}shown")


def shoot_window(c, pic, display):
    """Runs vindra on pic in a window on display; returns (screenshot path or
    None, exit code, standard error, whether the titled window was seen)."""
    env = c.env(PC_DISPLAY="window", DISPLAY=display)
    env.pop("SDL_AUDIODRIVER", None)
    # The window libraries keep some memory to the end; only their own leaks
    # are suppressed, never ours.
    env["LSAN_OPTIONS"] = "print_suppressions=0:suppressions=" + os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "display", "lsan.supp")
    viewer = subprocess.Popen([c.program("vindra"), pic], stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env,
                              cwd=c.workdir)
    viewer.stdin.write(b"\n")
    viewer.stdin.flush()
    xenv = dict(os.environ, DISPLAY=display)
    found = False
    end = time.time() + 10 * PATIENCE
    while not found and time.time() < end:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                "^vindra - stripes.gif$"], env=xenv,
                               capture_output=True).returncode == 0
        if not found:
            time.sleep(0.1)
    # The picture is shot once it is drawn: lit down to the bottom of the
    # 960 rows it takes, and two shots in a row alike; or whatever shows at
    # the deadline (a busy machine draws late, and a part drawn may stay
    # unchanged for a while).
    shot = os.path.join(c.workdir, "shot.png")
    taken, previous = False, None
    end = time.time() + (15.0 * PATIENCE if found else 0.0)
    while time.time() < end:
        time.sleep(0.5)
        taken = subprocess.run(["import", "-display", display, "-window", "root", shot],
                               capture_output=True).returncode == 0
        if not taken:
            continue
        now = lit_rows(shot)
        if now and now == previous and now[-1] - now[0] + 1 > 960 - 6:
            break
        previous = now
    viewer.stdin.write(b"\n")
    viewer.stdin.close()
    err = viewer.stderr.read().decode(errors="replace")
    code = viewer.wait(timeout=TIMEOUT)
    return (shot if taken else None), code, err, found


def lit_rows(shot):
    """The rows of a screenshot whose middle pixel has some green."""
    from PIL import Image
    with Image.open(shot) as im:
        rgb = im.convert("RGB")
        green = [rgb.getpixel((rgb.width // 2, y))[1] / 170 for y in range(rgb.height)]
    return [y for y, g in enumerate(green) if g > 0]


def window(c):
    """On a 1280 x 1024 desktop the window is 1280 x 960; every screen row
    comes out equally thick (no row drawn 5 window rows and its neighbour 4),
    the title names the program and the file, and standard error stays
    empty although no sound card answers."""
    if not shutil.which("Xvfb") or not shutil.which("import") or not shutil.which("xdotool"):
        print("Xvfb, ImageMagick's import or xdotool is missing: skipped")
        return
    from PIL import Image
    pic = stripes(c)
    # A private X server; another one is tried when it went away meanwhile
    # (a busy machine running many of them).
    for _ in range(3):
        xvfb = start_xvfb()
        if not xvfb:
            continue
        try:
            shot, code, err, found = shoot_window(c, pic, xvfb[1])
        finally:
            xvfb[0].terminate()
            xvfb[0].wait()
        if shot and found:
            break
    else:
        c.expect(False, "no visible window titled \"vindra - stripes.gif\" was shot")
        return
    c.expect(code == 0, f"vindra in a window: exit code {code}")
    c.expect(err == "", f"vindra in a window wrote to standard error:\n{err[:500]}")
    with Image.open(shot) as im:
        rgb = im.convert("RGB")
        green = [rgb.getpixel((rgb.width // 2, y))[1] / 170 for y in range(rgb.height)]
    lit = [y for y, g in enumerate(green) if g > 0]
    if not lit:
        c.expect(False, "nothing drawn in the window")
        return
    top = lit[0]
    height = 960
    c.expect(height - 6 < lit[-1] - top + 1 <= height,
             f"the picture is {lit[-1] - top + 1} rows high, not 960")
    # How much of each green screen row reaches the window, in window rows:
    # 960 / 200 = 4.8 for all of them when the rows are equal.
    rows = height / 200
    coverage = []
    for r in range(0, 200, 2):
        a, b = top + (r - 0.5) * rows, top + (r + 1.5) * rows
        total = 0.0
        for y in range(int(a) - 1, int(b) + 2):
            if 0 <= y < len(green):
                total += green[y] * max(0.0, min(b, y + 1) - max(a, y))
        coverage.append(total)
    c.expect(max(coverage) - min(coverage) < 0.3,
             f"screen rows drawn unequally: {min(coverage):.2f} to {max(coverage):.2f} rows")


class Job:
    """A program run as a shell runs a job on a terminal: in a process
    group of its own in the foreground of a pseudo terminal, under a small
    shell process of the same session, so that Ctrl-Z really stops it."""

    def __init__(self, argv, env, cwd, columns=80, rows=24):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.initial = termios.tcgetattr(slave)
        report_r, report_w = os.pipe()
        self.shell = os.fork()
        if self.shell == 0:
            # The forked shell never returns into the test: whatever goes
            # wrong, it ends here with a code of its own.
            try:
                os.close(report_r)
                self._shell(argv, env, cwd, slave, report_w)
            finally:
                os._exit(125)
        os.close(slave)
        os.close(report_w)
        self.job = int(os.read(report_r, 64).decode())
        os.close(report_r)
        self.out = b""

    def _shell(self, argv, env, cwd, slave, report_w):
        os.close(self.master)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        job = os.fork()
        if job == 0:
            try:
                os.setpgid(0, 0)
                os.tcsetpgrp(slave, os.getpid())
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                os.chdir(cwd)
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(126)
        # Both sides set the group, as a shell does, so that neither order
        # of running matters; once the job has run its program the kernel
        # refuses the shell's call (EACCES), and the job's own call has
        # already made the group.
        try:
            os.setpgid(job, job)
        except PermissionError:
            pass
        os.write(report_w, f"{job}\n".encode())
        while True:
            _, status = os.waitpid(job, os.WUNTRACED | os.WCONTINUED)
            if os.WIFEXITED(status) or os.WIFSIGNALED(status):
                os._exit(os.waitstatus_to_exitcode(status) & 0xFF)

    def read_until(self, needle, timeout=10.0 * PATIENCE, start=0):
        """Reads until needle appears after offset start; True when it did."""
        end = time.time() + timeout
        while needle not in self.out[start:] and time.time() < end:
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                self.out += chunk
        return needle in self.out[start:]

    def state(self):
        """The job's process state letter: T when stopped."""
        try:
            with open(f"/proc/{self.job}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            return "gone"

    def wait_state(self, letter, timeout=5.0 * PATIENCE):
        end = time.time() + timeout
        while self.state() != letter and time.time() < end:
            self.read_until(b"\x00never", 0.05)
        return self.state() == letter

    def mode(self):
        return termios.tcgetattr(self.master)

    def type(self, data):
        os.write(self.master, data)

    def finish(self):
        end = time.time() + TIMEOUT
        while time.time() < end:
            done, status = os.waitpid(self.shell, os.WNOHANG)
            if done:
                self.read_until(b"\x00never", 0.3)
                os.close(self.master)
                return os.waitstatus_to_exitcode(status)
            self.read_until(b"\x00never", 0.1)
        os.kill(self.job, signal.SIGKILL)
        os.waitpid(self.shell, 0)
        return None


def raw(mode):
    lflag = mode[3]
    return not (lflag & termios.ICANON) and not (lflag & termios.ECHO)


def suspend_resize(c):
    """Ctrl-Z gives the terminal back (modes, cursor, main screen) and stops
    the program; after a continue it takes the terminal again and redraws.
    A new terminal size redraws the picture at once while the program waits;
    keys typed while the picture is shown are not echoed onto it."""
    pic = c.sample("pic.gif", "-s", "64x40", "-b", "2")
    env = c.env(PC_DISPLAY="terminal", PC_TERMINAL="halfblocks", TERM="xterm-256color")
    job = Job([c.program("vindra"), pic], env, c.workdir)
    c.expect(job.read_until(b"display"), "vindra did not prompt")
    job.type(b"\r")
    c.expect(job.read_until(b"\x07"), "the picture was not drawn")
    c.expect(raw(job.mode()), "the terminal is not in key mode while the picture shows")

    # Keys typed now are not echoed onto the picture.
    mark = len(job.out)
    job.type(b"abc")
    job.read_until(b"abc", 1.0, mark)
    c.expect(b"abc" not in job.out[mark:], "typed keys were echoed onto the picture")

    # Ctrl-Z: main screen, cursor and modes back, and the program stopped.
    mark = len(job.out)
    job.type(b"\x1a")
    c.expect(job.wait_state("T"), f"vindra did not stop at Ctrl-Z (state {job.state()})")
    job.read_until(b"\x1b[?1049l", 2.0 * PATIENCE, mark)
    c.expect(b"\x1b[?1049l" in job.out[mark:] and b"\x1b[?25h" in job.out[mark:],
             "the alternate screen was not left or the cursor not shown at Ctrl-Z")
    c.expect(job.mode() == job.initial, "the terminal's modes were not restored at Ctrl-Z")

    # fg: key mode and the picture again.
    mark = len(job.out)
    os.killpg(job.job, signal.SIGCONT)
    c.expect(job.read_until(b"\x1b[?1049h", 5.0 * PATIENCE, mark)
             and job.read_until(b"\xe2\x96\x80", 5.0 * PATIENCE, mark),
             "the picture was not shown again after the continue")
    c.expect(raw(job.mode()), "key mode not taken again after the continue")

    # A new size: the picture is drawn afresh at once, no key needed.
    mark = len(job.out)
    fcntl.ioctl(job.master, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
    c.expect(job.read_until(b"\x1b[2J", 3.0 * PATIENCE, mark)
             and job.read_until(b"\xe2\x96\x80", 3.0 * PATIENCE, mark),
             "the picture was not redrawn when the terminal changed size")

    job.type(b"\r")
    code = job.finish()
    c.expect(code == 0, f"vindra after the stop: exit code {code}")
    c.expect(job.out.count(b"\x1b[?1049h") == job.out.count(b"\x1b[?1049l"),
             "the alternate screen was entered and left unequally")


KINDS = {"options": options, "settings": settings, "number_at_end": number_at_end,
         "batch_animation": batch_animation,
         "wevlin_stopped": wevlin_stopped, "stopped_on_a_pipe": stopped_on_a_pipe,
         "quiet_fallbacks": quiet_fallbacks, "window": window,
         "suspend_resize": suspend_resize, "as_it_comes": as_it_comes,
         "wevlin_filter": wevlin_filter, "viewers_say": viewers_say}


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
