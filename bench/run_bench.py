#!/usr/bin/env python3
"""Runs the benchmark programs against their floors and prints the figures as tables.

Run it on an X server (bench/run-bench.sh starts one Xvfb for the whole series):
    run_bench.py BIN_DIR [--runs N] [--rounds N]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TIMEOUT_SECONDS = 120
TYPICAL_INI = (b"Display driver = Primary Display Driver\r\nVideo mode = 640x480x16\r\n"
               b"Sound driver = Bench Audio 1\r\nSampling rate = 22050\r\nAnimation quality = High")


def run(argv, cwd, env):
    """Starts a program, returns (its key=value output, spawn time in ns, its rusage).

    The start time is taken just before the spawn on the same monotonic clock the programs
    print, so "first_paint_ns" minus it is the start-up to the first painted frame."""
    errors = tempfile.TemporaryFile()
    start = time.monotonic_ns()
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=errors)
    # An error box instead of the dialog would wait for a click for ever.
    watchdog = threading.Timer(TIMEOUT_SECONDS, proc.kill)
    watchdog.start()
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    watchdog.cancel()
    proc.returncode = os.waitstatus_to_exitcode(status)
    errors.seek(0)
    err = errors.read()
    errors.close()
    if proc.returncode != 0:
        sys.exit(f"bench: {' '.join(argv)} failed ({proc.returncode}):\n"
                 f"{out.decode(errors='replace')}{err.decode(errors='replace')}")
    values = {}
    for line in out.decode().splitlines():
        for word in line.split():
            if "=" in word:
                key, value = word.split("=", 1)
                values.setdefault(key, []).append(value)
    return values, start, usage


def median(xs):
    return statistics.median(xs)


def slope(points):
    """Least-squares slope of (x, y) points."""
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    return (sum((x - mx) * (y - my) for x, y in points) /
            sum((x - mx) ** 2 for x, _ in points))


def verdict(ok):
    return "met" if ok else "**missed**"


def startup(bin_dir, runs, cwd, env):
    configs = [("bare Qt window (floor)", [f"{bin_dir}/bench-bare-window"], None),
               ("bare window + one text label (reference)",
                [f"{bin_dir}/bench-bare-window", "--label"], 0)]
    for n in (1, 16, 256):
        configs.append((f"dialog, {n} driver{'s' if n > 1 else ''}",
                        [f"{bin_dir}/bench-setup", str(n), "2"], n))
    times = {c[0]: [] for c in configs}
    rss = {c[0]: [] for c in configs}
    cpu = {c[0]: [] for c in configs}
    for name, argv, _ in configs:  # warm the page cache and font cache once
        run(argv, cwd, env)
    for r in range(runs):
        # Rotated order, so that a drift of the machine's load falls on every program alike.
        for name, argv, _ in configs[r % len(configs):] + configs[:r % len(configs)]:
            values, start, usage = run(argv, cwd, env)
            times[name].append((int(values["first_paint_ns"][0]) - start) / 1e6)
            rss[name].append(usage.ru_maxrss / 1024)
            cpu[name].append((usage.ru_utime + usage.ru_stime) * 1000)
    floor_name = configs[0][0]
    floor_ms, floor_mib = median(times[floor_name]), median(rss[floor_name])
    floor_cpu = median(cpu[floor_name])
    rows = []
    for name, _, n in configs:
        t, m, c = median(times[name]), median(rss[name]), median(cpu[name])
        cpu_cells = (f"{c:.0f}", f"{c / floor_cpu:.2f}")
        if n is None:
            rows.append((name, f"{t:.1f}", "1.00 (floor)", "") + cpu_cells +
                        (f"{m:.1f}", "(floor)", ""))
        elif n == 0:
            rows.append((name, f"{t:.1f}", f"{t / floor_ms:.2f}", "") + cpu_cells +
                        (f"{m:.1f}", f"{m - floor_mib:+.1f}", ""))
        else:
            ratio, extra = t / floor_ms, m - floor_mib
            rows.append((name, f"{t:.1f}", f"{ratio:.2f}",
                         verdict(ratio <= 1.15) + " (<= 1.15)" if n == 1 else "") + cpu_cells +
                        (f"{m:.1f}", f"{extra:+.1f}", verdict(extra <= 4.0) + " (<= +4)"))
    points = [(n, median(times[name])) for name, _, n in configs if n]
    per_driver = slope(points)
    text_name, one_name = configs[1][0], configs[2][0]
    against_text = (median(times[one_name]) / median(times[text_name]),
                    median(rss[one_name]) - median(rss[text_name]))
    return rows, floor_ms, per_driver, against_text


def scale(bin_dir, runs, cwd, env, floor_ms):
    sizes = (125, 250, 500, 1000)
    create = {n: [] for n in sizes}
    rss = {n: [] for n in sizes}
    for r in range(runs):
        for n in sizes:
            values, _, usage = run([f"{bin_dir}/bench-scale", str(n)], cwd, env)
            if values["ok"][0] != "1":
                sys.exit(f"bench: start-up with {n} drivers and devices listed wrongly: {values}")
            create[n].append(int(values["create_ns"][0]) / 1e6)
            rss[n].append(usage.ru_maxrss / 1024)
    rows, previous = [], None
    for n in sizes:
        t = median(create[n])
        marginal = "" if previous is None else f"{(t - previous[1]) / (n - previous[0]) * 1000:.1f}"
        rows.append((str(n), f"{t:.1f}", f"{t / n * 1000:.1f}", marginal,
                     f"{t / n / floor_ms * 100:.3f} %", f"{median(rss[n]):.1f}"))
        previous = (n, t)
    per_pair = slope([(n, median(create[n])) for n in sizes])
    return rows, per_pair


def probe(bin_dir, runs, rounds, cwd, env):
    programs = {"probe": [f"{bin_dir}/bench-probe", str(rounds)],
                "in-process": [f"{bin_dir}/bench-probe", "--in-process", str(rounds)],
                "floor": [f"{bin_dir}/bench-sdl-floor", str(rounds)]}
    per_run = {k: [] for k in programs}
    cpu_run = {k: [] for k in programs}
    for r in range(runs):
        order = ("probe", "in-process", "floor")
        for name in (order if r % 2 == 0 else tuple(reversed(order))):
            values, _, _ = run(programs[name], cwd, env)
            ns = [int(v) for v in values["round_ns"]][1:]  # the first round loads GL cold
            per_run[name].append(median(ns) / 1e6)
            cpu = [int(v) for v in values["round_cpu_ns"]][1:]
            cpu_run[name].append(median(cpu) / 1e6)
    return ({k: median(v) for k, v in per_run.items()}, {k: median(v) for k, v in cpu_run.items()})


def settings(bin_dir, runs):
    out = subprocess.run([f"{bin_dir}/bench-settings", f"--benchmark_repetitions={runs}",
                          "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.2",
                          "--benchmark_format=json"], check=True, capture_output=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale_to_ns = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
            name = b["run_name"].removesuffix("/real_time")
            medians[name] = b["real_time"] * scale_to_ns
    rows = []
    for name, t in medians.items():
        if name.endswith(":floor"):
            continue
        floor = medians[name + ":floor"]
        rows.append((name, human_ns(t), human_ns(floor), f"{t / floor:.2f}"))
    return rows


def human_ns(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} us"
    return f"{ns:.0f} ns"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    print("\n".join(lines))
    print()


def machine():
    cpu = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break

    def version(package):
        r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True,
                           text=True)
        return r.stdout or "?"

    renderer = "?"
    if shutil.which("glxinfo"):
        r = subprocess.run(["glxinfo", "-B"], capture_output=True, text=True)
        for line in r.stdout.splitlines():
            if "OpenGL renderer string" in line:
                renderer = line.split(":", 1)[1].strip()
    with open("/etc/debian_version") as f:
        debian = f.read().strip()
    print(f"Machine: {cpu}, {os.cpu_count()} cores, Debian {debian}; Qt {version('libqt6core6')}, "
          f"SDL {version('libsdl2-2.0-0')}, Mesa {version('libgl1-mesa-dri')} ({renderer})")
    print(f"Load average at start: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    print()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir")
    parser.add_argument("--runs", type=int, default=11, help="runs of each program (median)")
    parser.add_argument("--rounds", type=int, default=6, help="probes per probe-bench run")
    args = parser.parse_args()
    bin_dir = os.path.abspath(args.bin_dir)
    if not os.environ.get("DISPLAY"):
        sys.exit("bench: needs an X server (DISPLAY); bench/run-bench.sh starts one")

    machine()
    with tempfile.TemporaryDirectory(prefix="kvn-bench.") as work:
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY",)}
        env.update(QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime, SDL_AUDIODRIVER="dummy")
        with open(os.path.join(work, "kvn.ini"), "wb") as f:
            f.write(TYPICAL_INI)

        rows, floor_ms, per_driver, against_text = startup(bin_dir, args.runs, work, env)
        print(f"## Start-up to the first painted frame, simulated hardware "
              f"(median of {args.runs} runs)\n")
        table(["program", "ms to first frame", "x floor", "target", "CPU ms", "CPU x floor",
               "peak RSS MiB", "RSS vs floor MiB", "RSS target"], rows)
        print(f"Dialog with 1 driver against the text reference: {against_text[0]:.2f} x the "
              f"time, {against_text[1]:+.1f} MiB peak RSS\n")
        share = per_driver / floor_ms * 100
        print(f"Per-driver cost (least-squares slope over 1, 16, 256 drivers): "
              f"{per_driver * 1000:.1f} us = {share:.3f} % of the floor: "
              f"{verdict(share < 1.0)} (< 1 %)\n")

        rows, per_pair = scale(bin_dir, max(5, args.runs // 2 + 1), work, env, floor_ms)
        print("## Scale: FormCreate with N display drivers and N sound devices, in process "
              f"(median of {max(5, args.runs // 2 + 1)} runs)\n")
        table(["N", "FormCreate ms", "us per driver+device", "us per added driver+device",
               "per driver+device vs floor", "peak RSS MiB"], rows)
        print(f"Slope: {per_pair * 1000:.1f} us per display driver + sound device "
              f"({per_pair / floor_ms * 100:.3f} % of the bare-window floor)\n")

        wall, cpu = probe(bin_dir, args.runs, args.rounds, work, env)
        p, f, inproc = wall["probe"], wall["floor"], wall["in-process"]
        print(f"## One real probe, SDL2 + Mesa on Xvfb 640x480x24 (median of {args.runs} runs of "
              f"{args.rounds - 1} rounds)\n")
        table(["what", "ms", "x floor", "target", "CPU ms", "CPU x floor"],
              [("SDL floor: full-screen GL window 640x480, 16-bit depth, destroy", f"{f:.1f}",
                "1.00 (floor)", "", f"{cpu['floor']:.1f}", "1.00"),
               ("DirectDrawCreate + ProbeMode3D(640, 480, 16) + Release, display work in process",
                f"{inproc:.1f}", f"{inproc / f:.2f}", "", f"{cpu['in-process']:.1f}",
                f"{cpu['in-process'] / cpu['floor']:.2f}"),
               ("DirectDrawCreate + ProbeMode3D(640, 480, 16) + Release, display helper "
                "(as shipped)", f"{p:.1f}", f"{p / f:.2f}", verdict(p / f <= 1.10) + " (<= 1.10)",
                f"{cpu['probe']:.1f}", f"{cpu['probe'] / cpu['floor']:.2f}")])
        print(f"Display helper against the same probe in process: {p / inproc:.3f} x the time "
              f"({verdict(p / inproc <= 1.05)}, <= 1.05), {cpu['probe'] / cpu['in-process']:.3f} x "
              "the CPU time\n")

        print(f"## Settings reader and writer (Google Benchmark, median of {args.runs} "
              "repetitions)\n")
        table(["case", "time", "floor", "x floor"], settings(bin_dir, args.runs))
        print("Floors: reading = copying the file's bytes into a string; SettingsText = one new "
              "string of the finished text; SaveSettingsFile = open, write, fsync, close in place.")
    print(f"Load average at end: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    main()
