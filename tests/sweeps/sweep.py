#!/usr/bin/env python3
"""Runs the three programs on damaged inputs and under faults.

Every run gets a timeout. A run fails the sweep when it is killed by a
signal, prints a sanitizer report, exits with a code the programs do not
define (0, 1, 100, 101, 106, 203; 128 + signal after a signal we sent) or does
not end. Standard input is at its end, which reads as Esc to a key read and
as an empty line to a line read, so every program must end by itself."""

import argparse
import concurrent.futures
import os
import pty
import random
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import time

DEFINED = {0, 1, 100, 101, 106, 203}
# Deadlines of the waits on the programs are stretched by this factor: a
# wait that is met returns at once, and a loaded machine running the whole
# suite can be many times slower than a quiet one.
PATIENCE = 4
TIMEOUT = 30 * PATIENCE
# ImageMagick's command: `magick` where it is installed, else `convert`.
IMAGEMAGICK = shutil.which("magick") or "convert"


def make_fixtures(workdir):
    """Small GIF87a files made by ImageMagick."""
    files = []
    specs = [
        ("one_bit.gif", ["-size", "13x7", "xc:white", "-fill", "black", "-draw", "point 3,3",
                         "-colors", "2"]),
        ("interlaced16.gif", ["-size", "21x17", "gradient:red-blue", "-colors", "16",
                              "-interlace", "GIF"]),
    ]
    for name, args in specs:
        path = os.path.join(workdir, name)
        subprocess.run([IMAGEMAGICK, *args, "gif87:" + path], check=True)
        files.append(path)
    return files


def make_own_fixtures(workdir, gifsample):
    """Small files made by the project's own encoder: two images with local
    maps (ImageMagick writes one file per image in this format)."""
    path = os.path.join(workdir, "two_images.gif")
    subprocess.run([gifsample, "-s", "12x10", "-b", "6", "-n", "2", "-l", path], check=True,
                   stdout=subprocess.DEVNULL)
    return [path]


class Runner:
    def __init__(self, opts, workdir):
        self.opts = opts
        self.workdir = workdir

    def command(self, program, infile, outfile):
        if program == "wevlin":
            return [self.opts.wevlin, infile, outfile]
        return [getattr(self.opts, program), infile]

    def run(self, program, data, tag, env_extra=None):
        """Runs one program on data; returns None when fine, else a description."""
        return self.run_code(program, data, tag, env_extra)[0]

    def run_code(self, program, data, tag, env_extra=None):
        """Runs one program on data; returns (problem or None, exit code)."""
        fd, infile = tempfile.mkstemp(dir=self.workdir, suffix=".gif")
        os.write(fd, data)
        os.close(fd)
        outfile = infile + ".out.gif"
        env = dict(os.environ, PC_DISPLAY="none")
        env.pop("DISPLAY", None)
        env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0:exitcode=66"
        env["UBSAN_OPTIONS"] = "halt_on_error=1:exitcode=67:print_stacktrace=1"
        if env_extra:
            env.update(env_extra)
        try:
            proc = subprocess.run(self.command(program, infile, outfile), stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env,
                                  timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return f"{program} {tag}: did not end within {TIMEOUT} s", None
        finally:
            for f in (infile, outfile):
                if os.path.exists(f):
                    os.remove(f)
        err = proc.stderr.decode(errors="replace")
        if proc.returncode < 0:
            return f"{program} {tag}: killed by signal {-proc.returncode}\n{err[-2000:]}", None
        if "Sanitizer" in err or "runtime error:" in err:
            return f"{program} {tag}: sanitizer report\n{err[-3000:]}", proc.returncode
        if proc.returncode not in DEFINED:
            return f"{program} {tag}: exit code {proc.returncode}\n{err[-2000:]}", proc.returncode
        return None, proc.returncode


def run_all(runner, jobs):
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for result in pool.map(lambda job: runner.run(*job), jobs):
            if result:
                failures.append(result)
    return failures


def truncations(runner, files):
    jobs = []
    for path in files:
        data = open(path, "rb").read()
        for program in ("vindra", "panorel", "wevlin"):
            for n in range(len(data)):
                jobs.append((program, data[:n], f"{os.path.basename(path)}[:{n}]"))
    return run_all(runner, jobs), len(jobs)


def mutants(runner, files, count=150):
    rng = random.Random(20261220)
    jobs = []
    for path in files:
        data = open(path, "rb").read()
        for i in range(count):
            m = bytearray(data)
            for _ in range(rng.randint(1, 4)):
                pos = rng.randrange(len(m))
                if rng.random() < 0.5:
                    m[pos] ^= 1 << rng.randrange(8)
                else:
                    m[pos] = rng.randrange(256)
            for program in ("vindra", "panorel", "wevlin"):
                jobs.append((program, bytes(m), f"{os.path.basename(path)} mutant {i}"))
    return run_all(runner, jobs), len(jobs)


def heap(runner, workdir):
    """PC_HEAP from 0 up: runtime error 203 or success, never anything else,
    and success from some size on."""
    path = os.path.join(workdir, "heap.gif")
    subprocess.run([IMAGEMAGICK, "-size", "320x200", "gradient:blue-white", "-colors", "32",
                    "gif87:" + path], check=True)
    data = open(path, "rb").read()
    failures, runs = [], 0
    for program in ("vindra", "panorel", "wevlin"):
        succeeded = False
        for size in list(range(0, 70001, 2500)) + [524288]:
            env = {"PC_HEAP": str(size)}
            runs += 1
            problem, code = runner.run_code(program, data, f"PC_HEAP={size}", env)
            if problem:
                failures.append(problem)
                continue
            if code not in (0, 203):
                failures.append(f"{program} PC_HEAP={size}: exit code {code}")
            if code == 0:
                succeeded = True
                break
        if not succeeded:
            failures.append(f"{program}: never succeeded with the default heap")
    return failures, runs


def read_until(fd, needle, timeout=10.0 * PATIENCE):
    out = b""
    end = time.time() + timeout
    while needle not in out and time.time() < end:
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
    return out


def drain(fd):
    """What the pseudo-terminal still holds after the child has ended."""
    out = b""
    while True:
        r, _, _ = select.select([fd], [], [], 0.2)
        if not r:
            return out
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return out
        if not chunk:
            return out
        out += chunk


def in_pty(argv, env, steps):
    """Runs argv on a pseudo-terminal; steps is a list of (wait-for bytes,
    action) where action is bytes to type or a signal number. Returns the exit
    code (128 + signal for a signal death), the output, and whether the
    terminal's settings after the run equal those before it."""
    # The settings the program starts with: those of a new pseudo-terminal,
    # read from one of our own, since the program may change its own before
    # the parent gets to look.
    ref_master, ref_slave = os.openpty()
    before = termios.tcgetattr(ref_master)
    os.close(ref_master)
    os.close(ref_slave)
    pid, fd = pty.fork()
    if pid == 0:
        os.execvpe(argv[0], argv, env)
    out = b""
    for needle, action in steps:
        out += read_until(fd, needle)
        time.sleep(0.3)
        if isinstance(action, bytes):
            os.write(fd, action)
        else:
            os.kill(pid, action)
    deadline = time.time() + TIMEOUT
    status = None
    while time.time() < deadline:
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try:
                chunk = os.read(fd, 65536)
                out += chunk
            except OSError:
                pass
        done, st = os.waitpid(pid, os.WNOHANG)
        if done:
            status = st
            out += drain(fd)
            break
    if status is None:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        return None, out, False
    try:
        after = termios.tcgetattr(fd)
    except termios.error:
        after = before
    os.close(fd)
    code = os.waitstatus_to_exitcode(status)
    if code < 0:
        code = 128 - code
    return code, out, after == before


def signals(runner, workdir):
    path = os.path.join(workdir, "sig.gif")
    subprocess.run([IMAGEMAGICK, "-size", "640x400", "gradient:red-blue", "-colors", "64",
                    "gif87:" + path], check=True)
    failures, runs = [], 0
    base_env = dict(os.environ)
    base_env.pop("DISPLAY", None)
    cases = []
    for display in ("terminal", "none"):
        env = dict(base_env, PC_DISPLAY=display, TERM="xterm-256color")
        # At the first prompt (raw key read), in graphics mode, and in the
        # scroll loop.
        cases += [
            ("vindra", [runner.opts.vindra], env, [(b"file name", signal.SIGINT)], 130),
            ("vindra", [runner.opts.vindra, path], env,
             [(b"Smash", b"y"), (b"squeeze", b"y"), (b"display", b"\r"),
              (b"", signal.SIGTERM)], 143),
            ("panorel", [runner.opts.panorel, path], env,
             [(b"display", b"\r"), (b"", signal.SIGINT)], 130),
            ("panorel", [runner.opts.panorel, path], env,
             [(b"display", b"\r"), (b"", signal.SIGHUP)], 129),
            ("wevlin", [runner.opts.wevlin], env,
             [(b"input file name", b"x.gif\r"), (b"output", signal.SIGTERM)], 143),
            ("vindra", [runner.opts.vindra, path], env,
             [(b"Smash", b"\x03")], 130),
        ]
    xvfb = start_xvfb()
    if xvfb:
        proc, display_name = xvfb
        # The window libraries keep some memory to the end; only their own
        # leaks are suppressed, never ours.
        supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "display", "lsan.supp")
        env = dict(base_env, PC_DISPLAY="window", DISPLAY=display_name, SDL_AUDIODRIVER="dummy",
                   TERM="xterm-256color", LSAN_OPTIONS="suppressions=" + supp)
        cases += [
            ("vindra", [runner.opts.vindra, path], env,
             [(b"Smash", b"n"), (b"begin with", b"0\r"), (b"squeeze", b"n"),
              (b"begin with", b"0\r"), (b"display", b"\r"), (b"", signal.SIGINT)], 130),
            ("panorel", [runner.opts.panorel, path], env,
             [(b"display", b"\r"), (b"", signal.SIGTERM)], 143),
        ]
    try:
        failures, runs = run_signal_cases(cases)
    finally:
        if xvfb:
            xvfb[0].terminate()
            xvfb[0].wait()
    return failures, runs


def start_xvfb():
    """A virtual X display for the window mode, or None when Xvfb is missing."""
    if not shutil.which("Xvfb"):
        return None
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    ready, _, _ = select.select([r], [], [], 10 * PATIENCE)
    number = os.read(r, 64).decode().strip() if ready else ""
    os.close(r)
    if not number or not x_answers(number):
        proc.kill()
        proc.wait()
        return None
    return proc, ":" + number


def x_answers(number):
    """True once the X server's local socket takes a connection: the display
    number can come before the server answers, and a client started then, on
    a busy machine, is refused."""
    path = f"/tmp/.X11-unix/X{number}"
    end = time.time() + 10 * PATIENCE
    while time.time() < end:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            try:
                s.connect(path)
                return True
            except OSError:
                pass
        time.sleep(0.05)
    return False


def run_signal_cases(cases):
    failures, runs = [], 0
    for name, argv, env, steps, want in cases:
        runs += 1
        code, out, same = in_pty(argv, env, steps)
        label = f"{name} {env['PC_DISPLAY']} {steps[-1][1]!r}"
        if code != want:
            failures.append(f"{label}: exit code {code}, wanted {want}\n{out[-500:]!r}")
        if not same:
            failures.append(f"{label}: terminal settings not restored")
        if out.count(b"\x1b[?1049h") > out.count(b"\x1b[?1049l"):
            failures.append(f"{label}: alternate screen not left")
    return failures, runs


def stdin_ends(runner, workdir):
    """Standard input ending at every point of a whole dialogue: after each
    byte of the names and answers. Every program must still end by itself,
    and normally: at the end of the input a key is Esc, a line empty and a
    number 0, so no read fails. A name cut short names no file: that end
    says so and has exit code 1."""
    pic = os.path.join(workdir, "ends.gif")
    subprocess.run([IMAGEMAGICK, "-size", "400x300", "gradient:red-blue", "-colors", "16",
                    "gif87:" + pic], check=True)
    out = os.path.join(workdir, "ends-out.gif")
    dialogues = {
        "vindra": ([runner.opts.vindra], (pic + "\nn7\nn9\n\n").encode()),
        "panorel": ([runner.opts.panorel], (pic + "\n\n").encode() + b"\x1b[C\x1b[B\x1b"),
        "wevlin": ([runner.opts.wevlin], (pic + "\n" + out + "\ny").encode()),
    }
    env = dict(os.environ, PC_DISPLAY="none")
    env.pop("DISPLAY", None)
    jobs = []
    for name, (argv, script) in dialogues.items():
        for n in range(len(script) + 1):
            jobs.append((name, argv, script[:n]))

    def one(job):
        name, argv, typed = job
        try:
            proc = subprocess.run(argv, input=typed, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, env=env, timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            return f"{name} input ending after {typed!r}: did not end"
        err = proc.stderr.decode(errors="replace")
        out = proc.stdout.decode(errors="replace")
        name_refused = ("GIF datafile could not be found." in out
                        or "GIF output file could not be opened." in out)
        if proc.returncode != (1 if name_refused else 0):
            return f"{name} input ending after {typed!r}: exit code {proc.returncode}\n{err[-1000:]}"
        if "Sanitizer" in err or "runtime error:" in err:
            return f"{name} input ending after {typed!r}: sanitizer report\n{err[-2000:]}"
        return None

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        failures = [r for r in pool.map(one, jobs) if r]
    return failures, len(jobs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vindra", required=True)
    parser.add_argument("--panorel", required=True)
    parser.add_argument("--wevlin", required=True)
    parser.add_argument("--gifsample", required=True)
    parser.add_argument("kind", choices=["truncations", "mutants", "heap", "signals", "stdin_ends"])
    opts = parser.parse_args()
    if not shutil.which("convert"):
        print("ImageMagick's convert is missing")
        return 1
    workdir = tempfile.mkdtemp(prefix="sweep-")
    try:
        runner = Runner(opts, workdir)
        files = make_fixtures(workdir) + make_own_fixtures(workdir, opts.gifsample)
        if opts.kind == "truncations":
            failures, runs = truncations(runner, files)
        elif opts.kind == "mutants":
            failures, runs = mutants(runner, files)
        elif opts.kind == "heap":
            failures, runs = heap(runner, workdir)
        elif opts.kind == "stdin_ends":
            failures, runs = stdin_ends(runner, workdir)
        else:
            failures, runs = signals(runner, workdir)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    for f in failures[:20]:
        print(f)
    print(f"{opts.kind}: {runs} runs, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
