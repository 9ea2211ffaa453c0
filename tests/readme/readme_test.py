#!/usr/bin/env python3
"""The README as a tested promise.

    readme_test.py commands SOURCE BUILD    every command block of README.md
    readme_test.py options SOURCE BUILD     the manual pages, the README's
                                            synopsis and each --help against
                                            the options the programs accept

`commands` reads the indented blocks of README.md as written and runs each
command line in a scratch copy of the tree (the files git knows, in
BUILD/tests/readme/tree), whose build/ is BUILD and whose build-web/ is
BUILD/web, with a scratch HOME, an X server of its own for the commands that
open a window, and real key events (xdotool) for the ones that are played.
Each line is looked up in COMMANDS below, which says how it is run and what
is checked: a line of the README that is not in the table fails, and so does
an entry of the table that the README no longer has. A few lines are run in a
cheaper form, and their entry says which and why.

`options` reads the options each program lists (the usage and option lines
of its --help, the SYNOPSIS and OPTIONS of its manual page, the README's
synopsis for the three programs) and the options it accepts: every option
word in a string of the command-line code (session/, programs/) is tried on
each program, which refuses an unknown one with "unknown argument". What is
listed must be accepted, what is accepted must be listed everywhere, and
every key a manual page's KEYS section names is in the --help text.

TEST_DISPLAY_BASE=N keeps the X server in :N to :N+49 (:N+50 up is
tests/xvfb-run-tests').
"""

import ctypes
import glob
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time
import urllib.request

ROOT_USER = os.geteuid() == 0


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---- README.md's blocks


def readme_blocks(text):
    """The indented blocks of a Markdown text: (first line number, lines)."""
    blocks, current, start, previous_blank = [], [], 0, True
    for number, line in enumerate(text.split("\n"), 1):
        if line.startswith("    ") and (current or previous_blank):
            if not current:
                start = number
            current.append(line[4:])
        elif current and line.strip() == "":
            current.append("")
        else:
            if current:
                while current and current[-1] == "":
                    current.pop()
                blocks.append((start, current))
                current = []
        previous_blank = line.strip() == ""
    if current:
        blocks.append((start, current))
    return blocks


def command_lines(lines):
    """A command block's commands, continuation lines joined, comments apart."""
    commands, pending = [], ""
    for line in lines:
        if pending:
            line = pending + " " + line.strip()
            pending = ""
        if line.rstrip().endswith("\\"):
            pending = line.rstrip()[:-1].rstrip()
            continue
        if not line.strip():
            continue
        parts = re.split(r"\s{2,}#\s*", line, maxsplit=1)
        command = re.sub(r"\s+", " ", parts[0].strip())
        commands.append((command, parts[1].strip() if len(parts) > 1 else ""))
    return commands


# ---- The scratch tree, its home and its X server


class Scene:
    def __init__(self, source, build):
        self.source, self.build = source, build
        self.work = os.path.join(build, "tests", "readme")
        self.tree = os.path.join(self.work, "tree")
        self.home = os.path.join(self.work, "home")
        self.display = None
        self.xvfb = None
        self.env = None

    def lay(self):
        for path in (self.tree, self.home):
            if os.path.lexists(path):
                shutil.rmtree(path)
        files = subprocess.run(
            ["git", "-C", self.source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            check=True, capture_output=True).stdout.decode().split("\0")
        for name in filter(None, files):
            src = os.path.join(self.source, name)
            if not os.path.lexists(src):
                continue  # deleted in the working tree
            dst = os.path.join(self.tree, name)
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            shutil.copy2(src, dst, follow_symlinks=False)
        os.symlink(self.build, os.path.join(self.tree, "build"))
        os.symlink(os.path.join(self.build, "web"), os.path.join(self.tree, "build-web"))
        os.makedirs(os.path.join(self.home, "Downloads"))
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_PICTURES_DIR",
                                 "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR")}
        self.env["HOME"] = self.home

    def start_x(self):
        self.display, self.xvfb = start_xvfb("1280x1024x24")
        self.env["DISPLAY"] = self.display

    def stop(self):
        if self.xvfb is not None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
            self.xvfb = None

    def path(self, name):
        if name.startswith("~/"):
            return os.path.join(self.home, name[2:])
        return os.path.join(self.tree, name)


def display_numbers():
    """The display numbers to try, or [None]: Xvfb -displayfd picks."""
    base = os.environ.get("TEST_DISPLAY_BASE", "")
    if not base:
        return [None]
    # :N+50 up is tests/xvfb-run-tests', which looks only at lock files, and
    # -displayfd makes none.
    return list(range(int(base), int(base) + 50))


def start_xvfb(screen):
    for number in display_numbers():
        if number is not None and (os.path.exists("/tmp/.X%d-lock" % number)
                                   or os.path.exists("/tmp/.X11-unix/X%d" % number)):
            continue
        read, write = os.pipe()
        args = ["Xvfb"] + ([":%d" % number] if number is not None else []) + [
            "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp"]
        server = subprocess.Popen(args, pass_fds=[write], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, preexec_fn=end_with_parent)
        os.close(write)
        with os.fdopen(read) as f:
            got = f.readline().strip()
        if got:
            return ":" + got, server
        server.wait()
    raise Failure("no X server could be started")


def end_with_parent():
    """In a child: killed when this test ends, even by SIGKILL."""
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


# ---- Running a command


def shell_form(command):
    """The command as a user's shell runs it: sudo left out when root."""
    return re.sub(r"(^|&& |; )sudo ", r"\1", command) if ROOT_USER else command


def start(scene, command, out, err):
    # The tree's build/ is a link to the build folder, which holds the tree:
    # `cd build` follows it to the real folder, so that no program (cpack
    # does) walks the loop.
    return subprocess.Popen(["bash", "-o", "physical", "-c", shell_form(command)], cwd=scene.tree,
                            env=scene.env,
                            stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                            start_new_session=True, preexec_fn=end_with_parent)


def end_group(process):
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


class Result:
    def __init__(self, status, out, err, scene):
        self.status, self.out, self.err, self.scene = status, out, err, scene


def run_plain(scene, command, timeout):
    process = start(scene, command, subprocess.PIPE, subprocess.PIPE)
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        end_group(process)
        raise Failure("still running after %d s" % timeout)
    return Result(process.returncode, out.decode(errors="replace"), err.decode(errors="replace"),
                  scene)


def xdotool(scene, *args, timeout=30):
    return subprocess.run(["xdotool", *args], env=scene.env, capture_output=True, text=True,
                          timeout=timeout)


def last_check(path):
    try:
        with open(path) as f:
            frames = [int(m.group(1)) for m in re.finditer(r"^#@ check (\d+) ", f.read(), re.M)]
        return frames[-1] if frames else -1
    except OSError:
        return -1


def hold(scene, key, down):
    xdotool(scene, "keydown" if down else "keyup", key)


def run_window(scene, command, window_within, play=None, geometry=None):
    """Runs a command that opens a window: waits for it, plays it when asked
    (keys held for at least `play[0]` seconds and until the session file
    `play[1]` holds a check at frame `play[2]` or later), then Escape."""
    out_path = os.path.join(scene.work, "window.out")
    err_path = os.path.join(scene.work, "window.err")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        process = start(scene, command, out, err)
    try:
        found = xdotool(scene, "search", "--sync", "--onlyvisible", "--name", ".+",
                        timeout=window_within)
        check(found.returncode == 0 and found.stdout.split(),
              "no window showed within %d s" % window_within)
        window = found.stdout.split()[0]
        shown = xdotool(scene, "getwindowgeometry", window).stdout
        if geometry is not None:
            check("Geometry: " + geometry in shown,
                  "the window is not %s: %s" % (geometry, shown.strip()))
        xdotool(scene, "windowfocus", "--sync", window)
        if play is not None:
            seconds, session, frames = play
            keys = ["Up", "Right", "space"]
            for key in keys:
                hold(scene, key, True)
            began = time.monotonic()
            while time.monotonic() - began < seconds or last_check(scene.path(session)) < frames:
                check(time.monotonic() - began < seconds + 60,
                      "%s reached no frame %d within %d s" % (session, frames, seconds + 60))
                check(process.poll() is None, "the program ended while it was played")
                time.sleep(0.5)
            for key in keys:
                hold(scene, key, False)
        else:
            time.sleep(2)
        hold(scene, "Escape", True)
        time.sleep(0.3)
        hold(scene, "Escape", False)
        try:
            process.wait(60)
        except subprocess.TimeoutExpired:
            raise Failure("still running 60 s after Escape")
    finally:
        if process.poll() is None:
            end_group(process)
    with open(out_path, errors="replace") as o, open(err_path, errors="replace") as e:
        return Result(process.returncode, o.read(), e.read(), scene)


def run_server(scene, command, page, within=30):
    """Runs a web server, asks it for `page` and stops it."""
    process = start(scene, command, subprocess.DEVNULL, subprocess.DEVNULL)
    port = re.search(r"\b(\d{4,5})$", command).group(1)
    url = "http://127.0.0.1:%s/%s" % (port, page)
    began = time.monotonic()
    try:
        while True:
            try:
                with urllib.request.urlopen(url, timeout=5) as reply:
                    return Result(reply.status, reply.read().decode(errors="replace"), "", scene)
            except OSError:
                check(process.poll() is None, "the server ended with status %s" % process.poll())
                check(time.monotonic() - began < within, "%s did not answer within %d s" % (url, within))
                time.sleep(0.2)
    finally:
        end_group(process)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# ---- Checks


def status(expected=0):
    def f(r):
        check(r.status == expected, "exit status %s, not %s; standard error:\n%s"
              % (r.status, expected, r.err[-2000:]))
    f.says = "status %d" % expected
    return f


def prints(pattern, where="out"):
    def f(r):
        text = r.out if where == "out" else r.err
        check(re.search(pattern, text, re.M), "standard %s does not match /%s/:\n%s"
              % ("output" if where == "out" else "error", pattern, text[-2000:]))
    f.says = "prints /%s/%s" % (pattern, "" if where == "out" else " on stderr")
    return f


def file_starts(name, start, size=None):
    def f(r):
        path = r.scene.path(name)
        check(os.path.isfile(path), "%s was not written" % name)
        with open(path, "rb") as fh:
            head = fh.read(64)
        check(head.startswith(start), "%s does not start with %r: %r" % (name, start, head[:16]))
        if size is not None:
            check(size(head), "%s has not the size it should: %r" % (name, head[:24]))
    f.says = "%s starts %r" % (name, start)
    return f


def ppm(name, width, height):
    return file_starts(name, b"P6", lambda h: h.split()[1:3] == [b"%d" % width, b"%d" % height])


def png(name, width, height):
    return file_starts(name, b"\x89PNG\r\n\x1a\n",
                       lambda h: h[16:24] == width.to_bytes(4, "big") + height.to_bytes(4, "big"))


def gif(name, width, height):
    return file_starts(name, b"GIF89a",
                       lambda h: h[6:10] == width.to_bytes(2, "little") + height.to_bytes(2, "little"))


def executables(*names):
    def f(r):
        for name in names:
            path = r.scene.path(name)
            check(os.path.isfile(path) and os.access(path, os.X_OK), "%s is not there" % name)
    f.says = "executables " + " ".join(names)
    return f


def files(*patterns):
    def f(r):
        for pattern in patterns:
            check(glob.glob(r.scene.path(pattern)), "no file %s" % pattern)
    f.says = "files " + " ".join(patterns)
    return f


def json_lines(count):
    def f(r):
        lines = r.out.splitlines()
        check(len(lines) == count, "%d lines on standard output, not %d" % (len(lines), count))
        check(all(line.startswith('{"frame":') for line in lines), "a line is not a frame's JSON")
    f.says = "%d JSON lines" % count
    return f


def session_file(name, frames):
    def f(r):
        path = r.scene.path(name)
        check(os.path.isfile(path), "%s was not written" % name)
        with open(path) as fh:
            text = fh.read()
        check(re.search(r"^#@ session [12]\n#@ build arena\n", text, re.M),
              "%s is not an arena session" % name)
        check(last_check(path) >= frames, "%s ends before frame %d" % (name, frames))
    f.says = "%s a session of %d frames or more" % (name, frames)
    return f


def others_built(r):
    log = r.scene.path("build-run/background.log")
    began = time.monotonic()
    while True:
        with open(log) as fh:
            lines = fh.read().splitlines()
        if lines and lines[-1].startswith("run-arena: arena_lockcam, fountain and the replay programs"):
            break
        check(time.monotonic() - began < 900, "the programs behind the game still build after 900 s")
        time.sleep(1)
    check(lines[-1].endswith("are built"),
          "the programs behind the game did not build:\n" + "\n".join(lines[-20:]))


others_built.says = "build-run/background.log says the other programs are built"


# ---- The table: every command line of README.md

BUILD_RUN = "build-run/programs/arena/"
PROGRAMS = ("build-run/programs/arena/arena", "build-run/programs/arena/arena_lockcam",
            "build-run/programs/fountain/fountain")
FULL_SCREEN = "1280x1024"  # the test's X screen


def entry(how="run", checks=(), instead=None, why=None, **options):
    return dict(how=how, checks=list(checks), instead=instead, why=why, **options)


def copy_download(scene):
    shutil.copy(scene.path("run.session"),
                scene.path("~/Downloads/arena-2026-12-25-174501.session"))


COMMANDS = {
    # Play it
    "tools/run-arena": entry(
        "window", [status(0), others_built, executables(*PROGRAMS)], within=900,
        geometry=FULL_SCREEN),
    "tools/run-arena --window": entry("window", [status(0)], within=300, geometry="640x480"),
    # Install it
    "tools/run-tests --quick": entry(
        "run", [status(0), prints(r"--quick\s+the Release build and its suite only")],
        instead="tools/run-tests --help",
        why="the test suite itself, of which this test is part"),
    "cd build && cpack && sudo apt install ./arena-games_*.deb": entry(
        "run", [status(0), files("build/arena-games_*.deb"), prints(r"^Inst arena-games ")],
        instead="cd build && cpack && apt-get install --simulate ./arena-games_*.deb",
        why="installing would change the machine: apt's simulation resolves the same package "
            "and what it depends on (debian_package checks its files and lintian)"),
    "cmake --install build --prefix ~/.local --strip": entry(
        "run", [status(0),
                executables(*("~/.local/bin/" + p for p in (
                    "arena", "arena_lockcam", "fountain", "arena_replay", "arena_lockcam_replay",
                    "fountain_replay"))),
                files("~/.local/share/applications/arena.desktop",
                      "~/.local/share/icons/hicolor/256x256/apps/fountain.png",
                      "~/.local/share/man/man6/arena_replay.6.gz")]),
    "cmake --install build --prefix ~/.local --component Development": entry(
        "run", [status(0),
                files("~/.local/include/facility/facility.h", "~/.local/include/pictures/safe_file.h",
                      "~/.local/lib/*/libfacility_core.a", "~/.local/lib/*/cmake/facility/*.cmake",
                      "~/.local/lib/*/pkgconfig/facility-session.pc",
                      "~/.local/lib/*/pkgconfig/facility-replay.pc")]),
    "PKG_CONFIG_PATH=~/.local/lib/x86_64-linux-gnu/pkgconfig pkg-config --libs facility-session "
    "facility-sdl": entry(
        "run", [status(0), prints(r"-lfacility_session_recorder .*-lfacility_sdl ")]),
    # Test it
    "tools/run-tests": entry(
        "run", [status(0), prints(r"^\s+tools/run-tests\s+every stage")],
        instead="tools/run-tests --help",
        why="the test suite itself, of which this test is part"),
    "ctest --test-dir build -R ShipTest --output-on-failure": entry(
        "run", [status(0), prints(r"^100% tests passed, 0 tests failed out of [1-9]")]),
    "ctest --test-dir build -N -L readme": entry(
        "run", [status(0), prints(r"^  Test +#\d+: readme\.commands$"), prints(r"^Total Tests: [1-9]")]),
    # Replaying a run
    BUILD_RUN + "arena --record crash.session": entry(
        "window", [status(0), session_file("crash.session", 600)], play=(10, "crash.session", 610)),
    BUILD_RUN + "arena_replay --session crash.session --watch": entry(
        "window", [status(0)], geometry=FULL_SCREEN),
    BUILD_RUN + "arena_replay --session crash.session --dump 600:at-10s.ppm": entry(
        "run", [status(0), ppm("at-10s.ppm", 640, 480), json_lines(0),
                prints(r"^arena_replay: ran \d+ frames; wrote 'at-10s\.ppm' \(frame 600\)$", "err")]),
    BUILD_RUN + "arena_replay --session crash.session --time": entry(
        "run", [status(0), prints(r"^\d{3,} frames in \d+\.\d{3} s: \d+\.\d frames/s\n\Z")]),
    "printf '300 72 77\\n300 72 57\\n' > keys.txt": entry(
        "run", [status(0), file_starts("keys.txt", b"300 72 77\n300 72 57\n")]),
    BUILD_RUN + "arena_replay --frames 600 --seed 7 --keys keys.txt --dump 600:last.ppm": entry(
        "run", [status(0), json_lines(0), ppm("last.ppm", 640, 480),
                prints(r"^arena_replay: ran 600 frames; wrote 'last\.ppm' \(frame 600\)$", "err")]),
    BUILD_RUN + "arena_lockcam_replay --frames 600 --seed 7 --keys - < keys.txt": entry(
        "run", [status(0), json_lines(601)]),
    "build-run/programs/fountain/fountain_replay --frames 1200 --seed 1 --particles-at 2 "
    "--dump 1200:f.ppm --jsonl": entry(
        "run", [status(0), json_lines(1201), prints(r'^\{"frame":2,.*"particles":'),
                ppm("f.ppm", 800, 600)]),
    # In a web browser
    "tools/build-web": entry(
        "site", [files(*("build-web/site/" + f for f in (
            "index.html", "arena.html", "arena_lockcam.html", "fountain.html", "watch.html",
            "arena.wasm", "simd/arena.wasm")))],
        why="web.build runs this very script into build/web, which is this tree's build-web/: "
            "a second web build would double its time; its site is checked here"),
    "cd build-web/site && python3 -m http.server 8000": entry(
        "server", [status(200), prints(r'href="arena\.html"'), prints(r'href="arena_lockcam\.html"'),
                   prints(r'href="fountain\.html"')],
        instead="cd build-web/site && python3 -m http.server PORT", page="index.html",
        why="on a free port instead of 8000, which another server may hold"),
    # Share a run
    BUILD_RUN + "arena --record run.session": entry(
        "window", [status(0), session_file("run.session", 1200)], play=(20, "run.session", 1210)),
    BUILD_RUN + "arena_replay --session run.session --watch": entry(
        "window", [status(0)], geometry=FULL_SCREEN),
    BUILD_RUN + "arena_replay --session run.session --dump last:shot.png": entry(
        "run", [status(0), png("shot.png", 640, 480)]),
    BUILD_RUN + "arena_replay --session run.session --gif clip.gif": entry(
        "run", [status(0), gif("clip.gif", 640, 480)]),
    BUILD_RUN + "arena_replay --session run.session --gif clip.gif --from 600 --to 1200 --scale 2":
        entry("run", [status(0), gif("clip.gif", 1280, 960)]),
    BUILD_RUN + "arena_replay --session ~/Downloads/arena-2026-12-25-174501.session --gif clip.gif":
        entry("run", [status(0), gif("clip.gif", 640, 480)], before=copy_download,
              why="the session recorded above stands for one downloaded from the page "
                  "(web.share-record replays a page's own)"),
    BUILD_RUN + "arena_replay --session run.session --link --site https://example.org/arena/":
        entry("run", [status(0),
                      prints(r"^https://example\.org/arena/watch\.html#s1\.[A-Za-z0-9_-]+\n\Z")]),
    BUILD_RUN + 'arena_replay --session "$(' + BUILD_RUN + 'arena_replay --session run.session '
    '--link)" --time': entry(
        "run", [status(0), prints(r"^\d{4,} frames in \d+\.\d{3} s: \d+\.\d frames/s\n\Z")]),
    # Benchmarks and the long soak
    "build/bench/facility/facility_bench": entry(
        "run", [status(0), prints(r"^flipPages, .* = [0-9.]+x \(target")],
        instead="build/bench/facility/facility_bench --benchmark_min_time=0.01",
        why="briefly: a full run takes minutes"),
    "build/bench/arena/arena_inertial_bench": entry(
        "run", [status(0), prints(r"frame / clearScreen of the page: .*x \(target")],
        instead="build/bench/arena/arena_inertial_bench --benchmark_min_time=0.01",
        why="briefly: a full run takes minutes"),
    "build/bench/fountain/fountain_frame_bench": entry(
        "run", [status(0), prints(r"^update: .* \(target")],
        instead="build/bench/fountain/fountain_frame_bench --benchmark_min_time=0.01",
        why="briefly: a full run takes minutes"),
    "build/bench/replay/seek_bench": entry(
        "run", [status(0), prints(r"^SeekRandom ")],
        instead="build/bench/replay/seek_bench --benchmark_min_time=0.01",
        why="briefly: a full run takes minutes"),
    'xvfb-run -a -s "-screen 0 640x480x24" build/bench/program/program_bench_arena --seconds 10 '
    "--check": entry(
        "run", [status(0), prints(r"^target +median period - rule")],
        instead='xvfb-run -a XVFB_RUN_FROM -s "-screen 0 640x480x24" '
                "build/bench/program/program_bench_arena --seconds 2",
        why="2 s, and the targets printed but not checked, as the bench label runs it: the "
            "targets are for an idle machine, and this one runs the suite"),
    "bench/program/run-program-bench build": entry(
        "run", [status(0), prints(r"^== 3840x2160")],
        instead="bench/program/run-program-bench build -- --seconds 1",
        why="1 s a run instead of 10, without the targets: they are for an idle machine"),
    "SOAK_FRAMES=1000000 build/tests/soak/soak_arena": entry(
        "run", [status(0)], instead="SOAK_FRAMES=5000 build/tests/soak/soak_arena",
        why="5000 frames: a million take many minutes (soak_arena runs 50000 as a test)"),
    "bench/latency/run-latency-bench build": entry(
        "run", [status(0), prints(r"^arena_lockcam, X, 640x480 window, FACILITY_RENDER=surface: 5 "),
                prints(r"^  key to picture: median [0-9.]+ ms, p90 [0-9.]+ ms, worst [0-9.]+ ms$")],
        instead="bench/latency/run-latency-bench build --only x --presses 5",
        why="X alone, 5 presses a size: Wayland and the page run as bench.latency_wayland and "
            "bench.latency_page, and the figures are for an idle machine"),
    "bench/latency/run-latency-bench build --only x --presses 40": entry(
        "run", [status(0), prints(r"^  frame period [0-9.]+ ms; floor: median ")],
        instead="bench/latency/run-latency-bench build --only x --presses 5",
        why="5 presses a size instead of 40: the figures are for an idle machine"),
    "taskset -c 1 build/bench/facility/facility_bench --benchmark_repetitions=10 "
    "--benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true": entry(
        "run", [status(0), prints(r"_median ")],
        instead="taskset -c 1 build/bench/facility/facility_bench --benchmark_repetitions=2 "
                "--benchmark_enable_random_interleaving=true "
                "--benchmark_report_aggregates_only=true --benchmark_min_time=0.01",
        why="two brief repetitions instead of ten full ones"),
}

# The blocks that are no commands, by their first line.
NOT_COMMANDS = {
    "arena [--window] [--record FILE]": "synopsis",
    "# A session of arena, recorded as it was played; replay it with arena_replay --session FILE.":
        "session",
    "facility/include/facility/facility.h": "layout",
}


def block_kind(lines):
    first = re.sub(r"\s+#.*$|\s{2,}.*$", "", lines[0]).strip()
    for key, kind in NOT_COMMANDS.items():
        if lines[0].startswith(key) or first == key:
            return kind
    return "commands"


def check_session_block(scene, lines):
    path = os.path.join(scene.work, "example.session")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    replay = os.path.join(scene.build, "programs", "arena", "arena_replay")
    r = subprocess.run([replay, "--session", path], capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, "the README's example session does not replay: " + r.stderr)


def check_layout_block(scene, lines):
    """Each line that starts at the margin names a path (or, alone on its
    line, several folders); the indented lines go on describing it."""
    for line in lines:
        if not line or line[0] == " ":
            continue
        tokens = line.split()
        rest = tokens[1:]
        names = tokens if rest and all(t.endswith("/") for t in rest) else tokens[:1]
        for name in names:
            check(os.path.exists(os.path.join(scene.source, name.rstrip("/"))),
                  "the layout names %s, which is not in the tree" % name)


def run_commands(source, build):
    with open(os.path.join(source, "README.md")) as f:
        blocks = readme_blocks(f.read())
    listed = []
    for number, lines in blocks:
        kind = block_kind(lines)
        if kind == "commands":
            listed += [(number, command, comment) for command, comment in command_lines(lines)]
    problems = []
    for number, command, _ in listed:
        if command not in COMMANDS:
            problems.append("README.md:%d: '%s' has no entry in the table of %s"
                            % (number, command, os.path.basename(__file__)))
    readme_commands = {c for _, c, _ in listed}
    for command in COMMANDS:
        if command not in readme_commands:
            problems.append("the table has '%s', which README.md no longer has" % command)
    if problems:
        for p in problems:
            print("FAILED " + p)
        return 1

    os.nice(5)  # the builds and games here share the machine with the suite
    scene = Scene(source, build)
    scene.lay()
    failed = passed = 0
    try:
        scene.start_x()
        for number, lines in blocks:
            kind = block_kind(lines)
            if kind == "session":
                ok = report("README.md:%d the example session" % number, "replays with status 0",
                            lambda: check_session_block(scene, lines))
            elif kind == "layout":
                ok = report("README.md:%d the layout" % number, "every path it names exists",
                            lambda: check_layout_block(scene, lines))
            else:
                continue
            failed, passed = failed + (not ok), passed + ok
        done = set()
        for number, command, comment in listed:
            if command in done:
                continue  # the same line twice runs once
            done.add(command)
            e = COMMANDS[command]
            ok = report("README.md:%d %s" % (number, command), describe(e),
                        lambda: run_entry(scene, command, e))
            failed, passed = failed + (not ok), passed + ok
    finally:
        scene.stop()
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


def describe(e):
    says = ", ".join(getattr(c, "says", c.__name__) for c in e["checks"])
    how = e["how"]
    if e["instead"]:
        how += " as '%s' (%s)" % (e["instead"], e["why"])
    elif e["why"]:
        how += " (%s)" % e["why"]
    return "%s; checks %s" % (how, says)


def run_entry(scene, command, e):
    if e.get("before"):
        e["before"](scene)
    form = e["instead"] or command
    if e["how"] == "run":
        base = display_numbers()[0]
        form = form.replace("XVFB_RUN_FROM", "-n %d" % base if base is not None else "")
        r = run_plain(scene, form, e.get("timeout", 600))
    elif e["how"] == "window":
        r = run_window(scene, form, e.get("within", 120), e.get("play"), e.get("geometry"))
    elif e["how"] == "server":
        r = run_server(scene, form.replace("PORT", str(free_port())), e["page"])
    elif e["how"] == "site":
        r = Result(0, "", "", scene)
    else:
        raise Failure("unknown way of running: " + e["how"])
    for c in e["checks"]:
        c(r)


def report(name, how, action):
    began = time.monotonic()
    try:
        action()
    except (Failure, subprocess.TimeoutExpired, OSError) as fault:
        print("FAILED %s\n    %s\n    %s" % (name, how, str(fault).replace("\n", "\n    ")))
        sys.stdout.flush()
        return False
    print("ok     %s (%.1f s)\n    %s" % (name, time.monotonic() - began, how))
    sys.stdout.flush()
    return True


# ---- Options: the manual pages, the README's synopsis and --help


PROGRAM_PATHS = {
    "arena": "programs/arena/arena",
    "arena_lockcam": "programs/arena/arena_lockcam",
    "fountain": "programs/fountain/fountain",
    "arena_replay": "programs/arena/arena_replay",
    "arena_lockcam_replay": "programs/arena/arena_lockcam_replay",
    "fountain_replay": "programs/fountain/fountain_replay",
}
OPTION = r"(?<![\w-])(--[a-z][a-z0-9-]*|-[a-zA-Z])(?![\w-])"


def option_words(text):
    return set(re.findall(OPTION, text))


def candidate_options(source):
    """Every option word in a string of the command-line code."""
    words = set()
    for folder in ("session", "programs"):
        for path in glob.glob(os.path.join(source, folder, "**", "*.[ch]*"), recursive=True):
            with open(path, errors="replace") as f:
                for literal in re.findall(r'"((?:[^"\\\n]|\\.)*)"', f.read()):
                    words |= option_words(literal)
    return words


def accepted(program, option):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["SDL_VIDEODRIVER"] = "dummy"
    r = subprocess.run([program, option, "--no-such-option-here"], capture_output=True, text=True,
                       timeout=30, env=env, stdin=subprocess.DEVNULL)
    return "unknown argument '%s'" % option not in r.stderr + r.stdout


def help_listing(text):
    """The options of a --help text: its usage lines and its option lines."""
    listed, usage = set(), True
    for line in text.splitlines():
        if usage:
            if not line.strip():
                usage = False
            else:
                listed |= option_words(line)
        elif re.match(r"^\s+-", line):
            listed |= option_words(re.split(r"(?<=\S)\s{2,}", line.strip(), maxsplit=1)[0])
    return listed


def usage_forms(text):
    """Each option of a usage text with the value it is shown with: --dump K|last:FILE."""
    return set(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*) ([A-Z][^\s\[\]]*)", text))


def help_forms(text, name):
    """The forms of a --help usage, continuation lines joined."""
    forms = []
    for line in text.split("\n\n", 1)[0].splitlines():
        body = re.sub(r"^usage:\s*", "", line).strip()
        if body.startswith(name + " ") or body == name:
            forms.append(body)
        elif forms:
            forms[-1] += " " + body
    return forms


def synopsis_forms(shown):
    """The forms of a rendered SYNOPSIS, those of its first program only."""
    forms = [f.strip() for f in shown.split("\n") if f.strip()]
    first = forms[0].split()[0] if forms else ""
    return [f for f in forms if f.split()[0] == first]


def roff_render(text):
    """A manual page's lines as they read: font macros joined, .br a new line."""
    lines = []
    for line in text.splitlines():
        m = re.match(r"^\.(B|I|BR|RB|BI|IB|IR|RI)\s+(.*)$", line)
        if line.startswith(".br"):
            lines.append("\n")
        elif m:
            words = [w.strip('"') for w in re.findall(r'"[^"]*"|\S+', m.group(2))]
            lines.append((" " if len(m.group(1)) == 1 else "").join(words))
        elif not line.startswith("."):
            lines.append(line)
    return man_text(" ".join(lines))


def man_text(text):
    return text.replace("\\-", "-").replace("\\fR", "").replace("\\fP", "").replace("\\fB", "") \
        .replace("\\fI", "")


def man_section(text, name):
    m = re.search(r"^\.SH %s\n(.*?)(?=^\.SH |\Z)" % re.escape(name), text, re.M | re.S)
    return m.group(1) if m else ""


def man_options(section):
    """The options of an OPTIONS section: the tag line after each .TP."""
    tags = re.findall(r"^\.TP[^\n]*\n([^\n]*)", section, re.M)
    return set().union(*(option_words(man_text(t)) for t in tags)) if tags else set()


def man_keys(section):
    keys = set()
    for tag in re.findall(r"^\.TP[^\n]*\n\.B[RI]? ([^\n]*)", section, re.M):
        keys |= {k.strip().strip('"') for k in man_text(tag).split(",") if k.strip()}
    return keys


def man_page_of(source, name):
    own = os.path.join(source, "docs", "man", name + ".6")
    if os.path.exists(own):
        return own
    for page in sorted(glob.glob(os.path.join(source, "docs", "man", "*.6"))):
        with open(page) as f:
            if re.search(r"^\.B %s$" % re.escape(name), man_section(f.read(), "SYNOPSIS"), re.M):
                return page
    return None


def readme_synopsis(source):
    with open(os.path.join(source, "README.md")) as f:
        for _, lines in readme_blocks(f.read()):
            if block_kind(lines) == "synopsis":
                return "\n".join(re.sub(r"\s{2,}#.*$", "", l) for l in lines)
    return None


def run_options(source, build):
    candidates = sorted(candidate_options(source))
    synopsis = readme_synopsis(source)
    failed = 0
    for name, relative in PROGRAM_PATHS.items():
        program = os.path.join(build, relative)
        problems = []
        takes = {o for o in candidates if accepted(program, o)}
        help_run = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=30)
        listings = {"--help": help_listing(help_run.stdout)}
        page = man_page_of(source, name)
        keys = set()
        if page is None:
            problems.append("no manual page has %s in its SYNOPSIS" % name)
        else:
            with open(page) as f:
                text = f.read()
            where = "docs/man/" + os.path.basename(page)
            shown = roff_render(man_section(text, "SYNOPSIS"))
            listings[where + " SYNOPSIS"] = option_words(shown)
            usage = help_forms(help_run.stdout, name)
            synopsis_of_page = synopsis_forms(shown)
            if len(usage) != len(synopsis_of_page):
                problems.append("--help's usage has %d forms, %s SYNOPSIS %d"
                                % (len(usage), where, len(synopsis_of_page)))
            for i, (a, b) in enumerate(zip(usage, synopsis_of_page), 1):
                a_words = {w for w in option_words(a)} | usage_forms(a)
                b_words = {w for w in option_words(b)} | usage_forms(b)
                if a_words != b_words:
                    problems.append("form %d differs: --help has '%s', %s SYNOPSIS '%s'"
                                    % (i, a.split(" ", 1)[1], where, b.split(" ", 1)[1]))
            listings[where + " OPTIONS"] = man_options(man_section(text, "OPTIONS"))
            keys = man_keys(man_section(text, "KEYS"))
        if synopsis is not None and not name.endswith("_replay"):
            listings["README.md's synopsis"] = option_words(synopsis)
        for where, listed in listings.items():
            for option in sorted(listed - takes):
                problems.append("%s lists %s, which %s refuses" % (where, option, name))
            for option in sorted(takes - listed):
                problems.append("%s accepts %s, which %s does not list" % (name, option, where))
        for key in sorted(keys):
            if not re.search(r"(?<![\w+])%s(?![\w+])" % re.escape(key), help_run.stdout):
                problems.append("%s's KEYS has %s, which its --help does not name" % (name, key))
        title = "%s: %s" % (name, ", ".join(sorted(takes)))
        if problems:
            failed += 1
            print("FAILED " + title + "\n    " + "\n    ".join(problems))
        else:
            print("ok     " + title)
    print("%d passed, %d failed" % (len(PROGRAM_PATHS) - failed, failed))
    return 1 if failed else 0


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("commands", "options"):
        print(__doc__, file=sys.stderr)
        return 2
    source, build = os.path.realpath(sys.argv[2]), os.path.realpath(sys.argv[3])
    # A timeout's SIGTERM ends the test through its clean-up (the X server,
    # a program still running).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    return (run_commands if sys.argv[1] == "commands" else run_options)(source, build)


if __name__ == "__main__":
    sys.exit(main())
