#!/usr/bin/env python3
"""setup-probe.exe --no-switch, as text and as JSON, under the build's emulator (Wine): the JSON
has the sections of the Linux report, the text names Setup's sound list, neither has CR bytes.

    report_json_check.py EMULATOR SETUP-PROBE-EXE
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import report_sections  # noqa: E402

emulator, probe = sys.argv[1], sys.argv[2]
failures = []


def run(*args):
    done = subprocess.run([emulator, probe, "--no-switch", *args], capture_output=True, timeout=240)
    if done.returncode != 0:
        failures.append(f"setup-probe.exe {' '.join(args)} ended with {done.returncode}")
    if b"\r" in done.stdout:
        failures.append(f"setup-probe.exe {' '.join(args)}: CR bytes in the report")
    return done.stdout


text = run().decode("latin-1")
report = json.loads(run("--json"))
failures += [f"JSON sections: {p}" for p in report_sections.problems(report, "windows")]
if report["displays_switched"] is not False:
    failures.append("--no-switch: displays_switched is not false")
for d in report["display_drivers"]:
    if d["probes"] != [] or d["why_not_listed"] != "it was not probed (--no-switch)":
        failures.append(f"--no-switch: {d['description']} was probed: {d}")
setup_lists = ", ".join(f'"{e}"' for e in report["sound_list"])
if f"  Setup lists: {setup_lists}\n" not in text:
    failures.append(f"the text lacks Setup's sound list ({setup_lists})")
if len(report["display_drivers"]) != text.count("     Not tested (--no-switch)\n"):
    failures.append("the text and the JSON name different display drivers")

for f in failures:
    print(f"FAIL: {f}")
if failures:
    print("--- text report ---\n" + text)
    sys.exit(1)
print(f"PASS: {len(report['display_drivers'])} display drivers, sound list {setup_lists}")
