#!/usr/bin/env python3
"""Runs setup-probe on the current display set-up, as text and as JSON, and checks that the
report names the step that fails and why.

    setup_probe_check.py SETUP_PROBE CASE
CASE: software (640x480, Mesa's software renderer), novga (no 640x480 mode), noglx (no GLX),
nolibgl (SDL_OPENGL_LIBRARY names a library that is not there, as libGL.so.1 is not without
libgl1), nosound (no audio driver), nodisplay (no X server at all).
"""
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import report_sections  # noqa: E402

probe, case = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(*args):
    done = subprocess.run([probe, *args], capture_output=True, text=True, timeout=90)
    check(done.returncode == 0, f"setup-probe {' '.join(args)} ended with {done.returncode}: {done.stderr}")
    return done.stdout


text = run()
report = json.loads(run("--json"))
drivers = report["display_drivers"]

for problem in report_sections.problems(report, "linux"):
    check(False, f"JSON sections: {problem}")

# The header, read before anything switches the screen.
check(report["format_version"] == 2, f"format_version {report['format_version']}")
check(re.search(r"^Program: +Korvane Setup \S+, SDL 2\.\d+\.\d+", text, re.M) is not None, "header: program and SDL version")
check(re.search(r"^Session: +(X11|none);", text, re.M) is not None, "header: session type")
check(re.match(r"2\.\d+\.\d+", report["sdl_version"]) is not None, f"sdl_version {report['sdl_version']}")

# Where each set-up must fail, and the words that must say why.
expected_failure = {
    "software": ("CreateDevice", "no hardware 3D renderer: llvmpipe is a software rasteriser"),
    "novga": ("SetDisplayMode", "display cannot show 640 x 480"),
    "noglx": ("SetDisplayMode", "no OpenGL (GLX) on this display"),
    "nolibgl": ("SetDisplayMode", "the OpenGL library libGL-not-installed.so.1 cannot be loaded"),
}

if case in expected_failure:
    step, why = expected_failure[case]
    check(len(drivers) == 1, f"one display driver expected, got {len(drivers)}")
    driver = drivers[0] if drivers else {}
    check(driver.get("guid") is None, "the primary display driver has a null GUID")
    check(driver.get("listed_by_setup") is False, "the driver must not be listed by Setup")
    for probe_report, depth in zip(driver.get("probes", []), (16, 32)):
        mode = f"640x480x{depth}"
        check(probe_report["mode"] == mode, f"probe order: {probe_report['mode']} where {mode} belongs")
        check(probe_report["capable"] is False, f"{mode}: must not be capable")
        check(probe_report["failed_step"] == step, f"{mode}: failed at {probe_report['failed_step']}, not {step}")
        check(why in (probe_report["reason"] or ""), f"{mode}: reason {probe_report['reason']!r} lacks {why!r}")
        calls = [s["call"].split("(")[0] for s in probe_report["steps"]]
        check(calls[:2] == ["SetCooperativeLevel", "QueryInterface"], f"{mode}: steps begin {calls[:2]}")
        failing = [s for s in probe_report["steps"] if s.get("result") not in (None, "DD_OK")]
        check(len(failing) == 1 and failing[0]["call"].startswith(step), f"{mode}: failing calls {failing}")
        check(calls[-1] == "Release", f"{mode}: the probe releases what it built, last call {calls[-1]}")
        check(f"{mode} probe: not capable: {step} failed: {why}" in text, f"text report lacks the {mode} verdict")
        check(re.search(rf"^ +{step}\(.*\) +D\w+ +{re.escape(why)}", text, re.M) is not None,
              f"text report lacks the failing {step} line with its reason")
    advice = {"software": "graphics driver package for the card is missing",
              "novga": "offers no 640 x 480", "noglx": "the X display offers no OpenGL (GLX)",
              "nolibgl": "install the package libgl1"}[case]
    check(advice in (driver.get("what_to_try") or ""), f"what to try: {driver.get('what_to_try')!r}")
    check(f"What to try: the {advice}" in text or advice in text, "text report lacks what to try")
    verdict_at = text.find("Setup does not list it")
    check(0 <= verdict_at < text.find("SetCooperativeLevel"), "the verdict comes before the steps")
    if case == "nolibgl":
        check(not report["opengl"]["read"] and "libGL-not-installed.so.1 cannot be loaded"
              in (report["opengl"]["error"] or ""), f"desktop OpenGL {report['opengl']}")
        check("libgl1-mesa-dri, or" not in text, "the advice for a missing GLX is given for a missing libGL")
    if case == "software":
        check(report["opengl"]["read"] and report["opengl"]["hardware"] is False
              and "llvmpipe" in report["opengl"]["renderer"], f"desktop OpenGL {report['opengl']}")
        check(re.search(r"^OpenGL: +llvmpipe.*version", text, re.M) is not None, "header: the OpenGL driver")
        modes = driver.get("modes_offered", [])
        check("640x480x24@" in " ".join(modes), f"modes offered {modes}")
        renderer = (driver.get("probes") or [{}])[0].get("renderer")
        check(renderer is not None and renderer["accelerated"] is False, f"renderer {renderer}")
        check(re.search(r"^ +SetDisplayMode\(640, 480, 32\) +DD_OK", text, re.M) is not None,
              "the 32-bit mode switch succeeds")
    check("Setup does not list it: the 640x480x16 probe fails" in text, "text report lacks the verdict")

if case == "nodisplay":
    check(drivers == [], f"no display driver without a display, got {drivers}")
    check(report["display_enumeration"]["result"] != "DD_OK", "the enumeration fails")
    check("no display" in (report["display_enumeration"]["detail"] or ""), "the reason says there is no display")
    check(re.search(r"^Display drivers: 0\n  none: .*no display", text, re.M) is not None,
          "text report says there is no display")
    check("What to try: start it from a graphical session" in text, "text report says what to try")

# The audio driver is set per test: dummy (one device) or one that does not exist.
sound = report["sound_devices"]
if case == "nosound":
    check(sound == [], f"no sound device expected, got {sound}")
    check(re.search(r"^Sound devices \(SDL audio driver: none\): 0\n  none: no sound", text, re.M) is not None,
          "text report says there is no sound")
    setup_lists = ["Kein sound"]
else:
    check([s["guid"] is None for s in sound] == [True, False], f"default then one device, got {sound}")
    check(len(sound) == 2 and sound[1]["description"] == "System audio output device", f"devices {sound}")
    check('"System audio output device"  GUID {' in text, "text report lists the device with its GUID")
    setup_lists = ["System audio output device", "Kein sound"]
# Setup's own sound list: every device but the default output, then no sound.
check(report["sound_list"] == setup_lists, f"sound_list {report['sound_list']}")
check("  Setup lists: " + ", ".join(f'"{e}"' for e in setup_lists) + "\n" in text,
      "text report lacks Setup's sound list")

# Looking without testing: no probe, the screen untouched; and the exit statuses.
quiet = json.loads(run("--json", "--no-switch"))
check(quiet["displays_switched"] is False and all(d["probes"] == [] for d in quiet["display_drivers"]),
      "--no-switch makes no probe")
check(len(quiet["display_drivers"]) == len(drivers), "--no-switch lists the same displays")
for args, status, where in ((["--help"], 0, "stdout"), (["--version"], 0, "stdout"), (["--bogus"], 2, "stderr")):
    done = subprocess.run([probe, *args], capture_output=True, text=True, timeout=30)
    check(done.returncode == status, f"{args}: status {done.returncode}, not {status}")
    check("setup-probe" in getattr(done, where), f"{args}: nothing on {where}")
with open("/dev/full", "w") as full:
    done = subprocess.run([probe, "--no-switch"], stdout=full, stderr=subprocess.PIPE, text=True, timeout=90)
check(done.returncode == 1 and "cannot write the report" in done.stderr,
      f"a report to a full disk: status {done.returncode}, {done.stderr!r}")

for f in failures:
    print(f"FAIL ({case}): {f}")
if failures:
    print("--- text report ---\n" + text)
    sys.exit(1)
print(f"setup-probe report on the {case} set-up: as expected")
