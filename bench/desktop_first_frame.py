#!/usr/bin/env python3
"""Start-up of the real dialog to its first drawn frame on a desktop that switches modes.

On the desktop test bed (tests/support/desktop-bed.sh --xorg --wm --pulse), with 1, 2 and 4
monitors side by side (the dummy driver's outputs DUMMY0, DUMMY1, ...), the dialog as the product
starts it (setup-software-gl: its display tests run to their end on the software renderer, in
its display helper) takes turns with bench-desktop-floor, which does the same display tests,
layout restores and sound listing in one process and shows one window. Each start is timed from
outside: xmapwait listens before the spawn and tells the moment the window is first drawn. Each
round runs every program once in a shuffled order, and every round counts. Every output must
switch to 640 x 480 in every start, and the floor as often as the dialog: the series stops with
an error otherwise. Then the cost of one probe (bench-probe, through the display helper) against
its SDL floor (bench-sdl-floor), on one monitor.
    desktop_first_frame.py BIN_DIR [--rounds N] [--outputs 1,2,4] [--probe-runs N]
                           [--probe-rounds N] [--seed N] [--title TEXT]
"""
import argparse
import ctypes
import os
import random
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from run_bench import table

WAIT_SECONDS = 60
MODE = "1024x768"
TEST_MODE = "640x480"
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# name: (title of the window to wait for, program, label in the table)
PROGRAMS = {
    "floor": ("Korvane bench desktop floor", "bench-desktop-floor",
              "floor: the display tests, restores and sound list in one process, one window"),
    "dialog": ("Korvane Setup program", "setup-software-gl",
               "dialog (setup-software-gl, display helper, software GL as hardware)"),
}


def die(text):
    sys.exit(f"bench-desktop: {text}")


def xrandr(*args):
    return subprocess.run(["xrandr", *args], check=True, capture_output=True, text=True).stdout


def layout():
    """The layout as RandR tells it: screen size, each output's mode and place, the primary."""
    return [line for line in xrandr("--verbose").splitlines()
            if re.match(r"^Screen|^[A-Z0-9-]+ (dis)?connected|^\s+(Panning|Tracking|Border):",
                        line)]


def set_outputs(count):
    """DUMMY0 .. DUMMY<count-1> at 1024 x 768 side by side, DUMMY0 the primary, the rest off."""
    names = [line.split()[0] for line in xrandr().splitlines()
             if re.match(r"^DUMMY\d+ ", line)]
    if len(names) < count:
        die(f"the X server has {len(names)} outputs, not {count}")
    args = ["--fb", f"{1024 * count}x768"]
    for i, name in enumerate(names):
        if i < count:
            if i > 0:
                for mode in (MODE, TEST_MODE):
                    subprocess.run(["xrandr", "--addmode", name, mode], capture_output=True)
            args += ["--output", name, "--mode", MODE, "--pos", f"{1024 * i}x0"]
            if i == 0:
                args.append("--primary")
        else:
            args += ["--output", name, "--off"]
    # Outputs that go off first, so that the screen may shrink.
    off = [a for i, name in enumerate(names[count:]) for a in ("--output", name, "--off")]
    if off:
        xrandr(*off)
    xrandr(*args)
    # An output that has just got its modes reads as connected only once the server has probed
    # the outputs again, which a plain query does: SDL, which asks for the current state
    # without a probe, would otherwise see one display fewer.
    xrandr()
    return names[:count]


class Watch:
    """bench-crtc-watch's record of every output's mode, cut into starts by marks."""

    def __init__(self, bin_dir, work):
        self.path = os.path.join(work, "crtc.log")
        self.out = open(self.path, "w")
        self.proc = subprocess.Popen([f"{bin_dir}/bench-crtc-watch"], stdout=self.out)
        self.marks = 0
        self.wait_for("ready")

    def lines(self):
        with open(self.path) as f:
            return f.read().splitlines()

    def wait_for(self, line):
        for _ in range(500):
            if line in self.lines():
                return
            if self.proc.poll() is not None:
                die("bench-crtc-watch ended")
            time.sleep(0.01)
        die(f"bench-crtc-watch did not write \"{line}\"")

    def mark(self):
        self.marks += 1
        subprocess.run(["xprop", "-root", "-f", "_KORVANE_BENCH_MARK", "32c", "-set",
                        "_KORVANE_BENCH_MARK", str(self.marks)], check=True)
        self.wait_for(f"mark {self.marks}")
        return self.marks

    def switches(self, since, until):
        """How many times each output went to 640 x 480 between two marks."""
        lines = self.lines()
        part = lines[lines.index(f"mark {since}") + 1:lines.index(f"mark {until}")]
        last, counts = {}, {}
        for line in part:
            name, mode = line.split(" ", 1) if not line.startswith("crtc ") else (
                " ".join(line.split()[:2]), line.split()[2])
            if mode == TEST_MODE and last.get(name) != TEST_MODE:
                counts[name] = counts.get(name, 0) + 1
            last[name] = mode
        return counts

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.out.close()


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def running(pid):
    """Whether the process runs; reaps it when it has ended (it is a child of this one then)."""
    try:
        return os.waitpid(pid, os.WNOHANG) == (0, 0)
    except ChildProcessError:  # reaped already by the program it belonged to
        return False


def once(bin_dir, name, cwd, env, watch, outputs, desktop):
    """One start: (ms from the spawn to the first frame, switches to 640 x 480 by output)."""
    title, program, _ = PROGRAMS[name]
    before = watch.mark()
    waiter = subprocess.Popen([f"{bin_dir}/xmapwait", title, str(WAIT_SECONDS), "434x326"],
                              stdout=subprocess.PIPE, text=True)
    if waiter.stdout.readline().strip() != "ready":
        die("xmapwait did not start")
    errors = open(os.path.join(cwd, f"{name}.err"), "w")
    start = time.time_ns()  # CLOCK_REALTIME, as xmapwait prints
    proc = subprocess.Popen([f"{bin_dir}/{program}"], cwd=cwd, env=env,
                            stdout=subprocess.DEVNULL, stderr=errors)
    drawn = waiter.stdout.readline().strip()
    helpers = children(proc.pid)  # the dialog's display helper, started before its window
    if waiter.wait() != 0 or not drawn:
        proc.kill()
        proc.wait()
        with open(errors.name) as f:
            die(f"no frame of {title}; the program said:\n{f.read()[-2000:]}")
    ms = (int(drawn) - start) / 1e6
    proc.send_signal(signal.SIGTERM)
    proc.wait()
    errors.close()
    # The helper is this process's child now (a subreaper): it ends once it has put the
    # desktop back, and the display lock it holds goes with it.
    deadline = time.monotonic() + 20
    for helper in helpers:
        while running(helper):
            if time.monotonic() > deadline:
                die(f"the display helper of {title} ({helper}) is still running")
            time.sleep(0.01)
    while layout() != desktop:
        if time.monotonic() > deadline:
            die(f"the desktop's layout is not back after {title}:\n" + "\n".join(layout()))
        time.sleep(0.05)
    time.sleep(0.3)  # settle
    counts = watch.switches(before, watch.mark())
    missing = [o for o in outputs if not counts.get(o)]
    if missing:
        die(f"{title} did not switch {', '.join(missing)} to 640 x 480 (switches: {counts})")
    return ms, tuple(counts.get(o, 0) for o in outputs)


def quantile(xs, q):
    """Nearest rank."""
    s = sorted(xs)
    return s[int(q * (len(s) - 1) + 0.5)]


def startup(bin_dir, rounds, count, cwd, env, rng):
    outputs = set_outputs(count)
    desktop = layout()
    watch = Watch(bin_dir, cwd)
    ms = {n: [] for n in PROGRAMS}
    switched = {n: set() for n in PROGRAMS}
    try:
        for _ in range(rounds):
            order = list(PROGRAMS)
            rng.shuffle(order)
            for name in order:
                t, s = once(bin_dir, name, cwd, env, watch, outputs, desktop)
                ms[name].append(t)
                switched[name].add(s)
    finally:
        watch.stop()
    if switched["floor"] != switched["dialog"]:
        die(f"with {count} output(s) the floor switched {sorted(switched['floor'])} times, "
            f"the dialog {sorted(switched['dialog'])} (by output {', '.join(outputs)})")
    floor = statistics.median(ms["floor"])
    by_round = [d / f for d, f in zip(ms["dialog"], ms["floor"])]
    where = "side by side, " if count > 1 else ""
    print(f"### {count} output{'s' if count > 1 else ''}: {', '.join(outputs)} at 1024x768, "
          f"{where}{rounds} round{'s' if rounds > 1 else ''}\n")
    rows = []
    for name in ("floor", "dialog"):
        xs = ms[name]
        m = statistics.median(xs)
        rows.append((PROGRAMS[name][2], f"{m:.0f}", f"{m / floor:.2f}",
                     f"{min(xs):.0f}-{max(xs):.0f}",
                     f"{quantile(xs, 0.25):.0f}-{quantile(xs, 0.75):.0f}", str(len(xs)),
                     " / ".join("+".join(map(str, s)) for s in sorted(switched[name]))))
    table(["program", "median ms, spawn to first frame", "x floor", "min-max ms", "quartiles ms",
           "rounds", "switches to 640x480 per start, by output"], rows)
    print(f"Dialog / floor in the same round: median {statistics.median(by_round):.2f} "
          f"(quartiles {quantile(by_round, 0.25):.2f}-{quantile(by_round, 0.75):.2f}, "
          f"min {min(by_round):.2f}, max {max(by_round):.2f})\n")


def probe(bin_dir, runs, rounds, cwd, env, rng):
    """bench-probe, through the display helper and in process, against bench-sdl-floor, taking
    turns, on one monitor. The in-process row tells the helper's share from the layer's."""
    set_outputs(1)
    desktop = layout()
    programs = {"floor": [f"{bin_dir}/bench-sdl-floor", str(rounds)],
                "probe": [f"{bin_dir}/bench-probe", str(rounds)],
                "in-process": [f"{bin_dir}/bench-probe", "--in-process", str(rounds)]}
    per_run = {n: [] for n in programs}
    for _ in range(runs):
        order = list(programs)
        rng.shuffle(order)
        for name in order:
            done = subprocess.run(programs[name], cwd=cwd, env=env, capture_output=True, text=True,
                                  timeout=120)
            if done.returncode != 0:
                die(f"{' '.join(programs[name])} failed ({done.returncode}):\n"
                    f"{done.stdout}{done.stderr}")
            ns = [int(v) for v in re.findall(r"round_ns=(\d+)", done.stdout)][1:]
            per_run[name].append(statistics.median(ns) / 1e6)
            deadline = time.monotonic() + 10
            while layout() != desktop:
                if time.monotonic() > deadline:
                    die(f"the desktop's layout is not back after {name}")
                time.sleep(0.05)
    f = statistics.median(per_run["floor"])
    print(f"### One probe at 640x480x16 on DUMMY0, 1 output (median over {runs} runs of the "
          f"median of rounds 2-{rounds})\n")
    what = {"floor": "SDL floor: full-screen GL window 640x480, 16-bit depth, destroy",
            "in-process": "DirectDrawCreate + ProbeMode3D(640, 480, 16) + Release, display work "
                          "in process",
            "probe": "DirectDrawCreate + ProbeMode3D(640, 480, 16) + Release, display helper (as "
                     "shipped)"}
    rows = []
    for name in ("floor", "in-process", "probe"):
        m = statistics.median(per_run[name])
        rows.append((what[name], f"{m:.1f}", "1.00" if name == "floor" else f"{m / f:.2f}",
                     f"{min(per_run[name]):.1f}-{max(per_run[name]):.1f}", str(runs)))
    table(["what", "ms", "x floor", "min-max ms", "runs"], rows)
    for name in ("probe", "in-process"):
        by_run = [a / b for a, b in zip(per_run[name], per_run["floor"])]
        print(f"{what[name].split(', ')[-1].capitalize()} / floor in the same run: median "
              f"{statistics.median(by_run):.2f} (min {min(by_run):.2f}, max {max(by_run):.2f})")
    print()


def commit():
    def git(*args):
        return subprocess.run(["git", "-C", SOURCE, *args], capture_output=True,
                              text=True).stdout.strip()
    head = git("rev-parse", "--short=12", "HEAD") or "?"
    return head + (" (with changes not committed)" if git("status", "--porcelain",
                                                          "--untracked-files=no") else "")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir")
    parser.add_argument("--rounds", type=int, default=15, help="rounds of the start-up series")
    parser.add_argument("--outputs", default="1,2,4", help="monitor counts, comma-separated")
    parser.add_argument("--probe-runs", type=int, default=11, help="runs of each probe program")
    parser.add_argument("--probe-rounds", type=int, default=6, help="probes in each run")
    parser.add_argument("--seed", type=int, default=None, help="of the rounds' shuffled orders")
    parser.add_argument("--title", default="", help="what this series is, for its heading")
    args = parser.parse_args()
    bin_dir = os.path.abspath(args.bin_dir)
    if not os.environ.get("DISPLAY"):
        die("needs the desktop test bed (tests/support/desktop-bed.sh --xorg --wm --pulse)")
    seed = args.seed if args.seed is not None else random.randrange(1 << 31)
    rng = random.Random(seed)
    # The display helper outlives the dialog that is ended: it becomes this process's child,
    # so that its end is seen and it is reaped (PR_SET_CHILD_SUBREAPER).
    if ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0) != 0:
        die("cannot become the display helpers' subreaper")

    nproc = subprocess.run(["nproc"], capture_output=True, text=True).stdout.strip()
    load_start = os.getloadavg()
    print(f"## {args.title or 'Start-up on the mode-switching desktop'}\n")
    print(f"Commit {commit()}; nproc {nproc}; load average (1 min) at start "
          f"{load_start[0]:.2f}; order seed {seed}\n")
    with tempfile.TemporaryDirectory(prefix="kvn-bench-desktop.") as work:
        os.chmod(work, 0o755)
        game = os.path.join(work, "game")  # the dialog's game folder: it asks for none
        os.mkdir(game)
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env.update(QT_QPA_PLATFORM="xcb", LANG="C.UTF-8")
        env.pop("LC_ALL", None)
        for count in (int(n) for n in args.outputs.split(",")):
            startup(bin_dir, args.rounds, count, game, env, rng)
        if args.probe_runs > 0:
            probe(bin_dir, args.probe_runs, args.probe_rounds, game, env, rng)
        set_outputs(1)
    print(f"Load average (1 min) at end {os.getloadavg()[0]:.2f}\n")


if __name__ == "__main__":
    main()
