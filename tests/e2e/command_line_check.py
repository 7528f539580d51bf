#!/usr/bin/env python3
"""The programs from a terminal, without a dialog: --help and --version of the tools and of the
dialog program, a wrong argument or game folder, and every program started where there is no
display to open it on.

    command_line_check.py VERSION SETUP SETUP-SIMULATED SETUP-PROBE FIXTURE
"""
import os
import resource
import subprocess
import sys
import tempfile

version, setup, simulated, probe, fixture = sys.argv[1:6]
failures = []


def run(argv, env_changes=None, cwd=None):
    env = dict(os.environ)
    for name, value in (env_changes or {}).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value

    def allow_core():  # an abort would leave its core file in the working folder
        resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))

    return subprocess.run(argv, env=env, cwd=cwd, capture_output=True, text=True, timeout=60,
                          preexec_fn=allow_core)


def check(condition, what):
    if not condition:
        failures.append(what)


# --help and --version answer on standard output with status 0; a wrong argument gets the
# usage on standard error and status 2.
for tool in (probe, simulated):
    name = os.path.basename(tool)
    done = run([tool, "--help"])
    check((done.returncode, done.stderr) == (0, ""), f"{name} --help: status {done.returncode}, stderr {done.stderr!r}")
    check(done.stdout.startswith(f"usage: {name} ") and "--version" in done.stdout,
          f"{name} --help: {done.stdout!r}")
    done = run([tool, "--version"])
    check((done.returncode, done.stdout, done.stderr) == (0, f"{name} (Korvane Setup) {version}\n", ""),
          f"{name} --version: {done}")
    done = run([tool, "--no-such-option"])
    check(done.returncode == 2 and done.stdout == "" and f"usage: {name} " in done.stderr,
          f"{name} --no-such-option: {done}")


def free_display():
    for n in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return f":{n}"
    raise SystemExit("no free display number")


dead = free_display()
no_display = {"DISPLAY": None, "WAYLAND_DISPLAY": None, "QT_QPA_PLATFORM": None}
# environment, what the one line on standard error must say
cases = [
    ("nothing set", no_display, "no display: DISPLAY is not set (start it in a desktop session)"),
    ("a display nobody serves", {**no_display, "DISPLAY": dead},
     f'cannot connect to the X display "{dead}"'),
    ("Wayland without Xwayland", {**no_display, "WAYLAND_DISPLAY": "wayland-kvn-none"},
     "no X display: DISPLAY is not set (in a Wayland session it needs Xwayland)"),
    ("an unknown Qt platform", {**no_display, "QT_QPA_PLATFORM": "no-such-platform"},
     'the Qt platform "no-such-platform" (QT_QPA_PLATFORM) cannot start'),
]
for program in ([setup], [simulated, "--devices", fixture]):
    name = os.path.basename(program[0])
    for title, env, why in cases:
        with tempfile.TemporaryDirectory() as folder:
            done = run(program, env, cwd=folder)
            what = f"{name}, {title}"
            check(done.returncode == 1, f"{what}: status {done.returncode}, stderr {done.stderr!r}")
            check(done.stderr == f"{name}: cannot open the dialog: {why}\n", f"{what}: stderr {done.stderr!r}")
            check(done.stdout == "", f"{what}: stdout {done.stdout!r}")
            check(os.listdir(folder) == [], f"{what}: left {os.listdir(folder)} in the working folder")

# The dialog program's own command line is answered before anything opens a display: the same
# without one and with one nobody serves. It names itself by the name it was started by.
with tempfile.TemporaryDirectory() as folder:
    renamed = os.path.join(folder, "korvane-setup")
    os.symlink(setup, renamed)
    os.mkdir(os.path.join(folder, "-spiel"))
    open(os.path.join(folder, "a-file"), "w").close()
    before = sorted(os.listdir(folder))
    usage = "usage: korvane-setup [FOLDER]\n"
    # arguments, exit status, what standard error begins with, whether the usage follows
    wrong = [
        (["--bogus"], 2, "korvane-setup: unknown option --bogus\n", True),
        (["-spiel"], 2, "korvane-setup: unknown option -spiel\n", True),
        (["-"], 2, "korvane-setup: unknown option -\n", True),
        (["a", "b"], 2, "korvane-setup: one game folder at most, 2 given\n", True),
        (["missing"], 2, 'korvane-setup: cannot use "missing" as the game folder: it does not exist\n', False),
        (["a-file/x"], 2, 'korvane-setup: cannot use "a-file/x" as the game folder: it does not exist\n', False),
        (["a-file"], 2, 'korvane-setup: cannot use "a-file" as the game folder: it is not a folder\n', False),
        (["--", "--version"], 2, 'korvane-setup: cannot use "--version" as the game folder: it does not exist\n', False),
        # "--" lets a folder begin with '-': it is entered, and then the dialog needs its display
        (["--", "-spiel"], 1, "", False),
    ]
    for title, env in (("no display", no_display), ("a display nobody serves", {**no_display, "DISPLAY": dead})):
        done = run([renamed, "--help"], env, cwd=folder)
        check((done.returncode, done.stderr) == (0, "") and done.stdout.startswith(usage),
              f"korvane-setup --help, {title}: {done}")
        for words in ("FOLDER", "kvn.ini", "home folder", "Exit status: 0", "korvane-setup-probe"):
            check(words in done.stdout, f"korvane-setup --help, {title}: no {words!r} in {done.stdout!r}")
        check(all(len(line) <= 80 for line in done.stdout.splitlines()), f"korvane-setup --help: a line over 80 characters")
        done = run([renamed, "--version"], env, cwd=folder)
        check((done.returncode, done.stdout, done.stderr) == (0, f"korvane-setup (Korvane Setup) {version}\n", ""),
              f"korvane-setup --version, {title}: {done}")
        for argv, status, first, with_usage in wrong:
            done = run([renamed] + argv, env, cwd=folder)
            what = f"korvane-setup {' '.join(argv)}, {title}"
            check(done.returncode == status and done.stdout == "", f"{what}: {done}")
            check(done.stderr.startswith(first) and (status != 1 or ": cannot open the dialog: " in done.stderr),
                  f"{what}: stderr {done.stderr!r}")
            check((usage in done.stderr) == with_usage, f"{what}: the usage {'missing' if with_usage else 'given'}")
            if not with_usage:
                check(done.stderr.count("\n") == 1, f"{what}: more than one line: {done.stderr!r}")
    # In the home folder the folder choice needs the display too: the same one line and status 1.
    done = run([renamed], {**no_display, "HOME": folder}, cwd=folder)
    check((done.returncode, done.stdout) == (1, "") and done.stderr.endswith(
        ": cannot open the dialog: no display: DISPLAY is not set (start it in a desktop session)\n"),
        f"korvane-setup in the home folder, no display: {done}")
    check(sorted(os.listdir(folder)) == before, f"korvane-setup left {os.listdir(folder)}")

for f in failures:
    print(f"FAIL: {f}")
sys.exit(1 if failures else 0)
