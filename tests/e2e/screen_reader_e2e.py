#!/usr/bin/python3
# The dialog as a blind player hears it: Orca, the screen reader of the Linux desktops, runs on
# the test's own X display, session bus and AT-SPI bus (with-xvfb.sh, with-atspi.sh), its speech
# going through speech-dispatcher and espeak-ng to ALSA's null device. Keys are typed as a
# player types them, and what Orca decided to say (the "SPEECH OUTPUT" lines of its debug log)
# is compared step by step with what the walk must say.
#   screen_reader_e2e.py CASE SETUP-SIMULATED FIXTURES
# CASE: walk (every control, the lists' keys, where am I, flat review) or no-devices.
# Debian's own python3 is named on purpose: Orca and the AT-SPI bindings are installed for it.
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TITLE = "Korvane Setup program"
ORCA = "/usr/bin/orca"

# Orca says the keys it hears; those words are not what a control says.
KEY_ECHO = {"tab", "left shift", "shift", "return", "enter", "dash", "minus", "plus", "left alt",
            "alt", "down", "up", "escape"}

# What each control is called, to tell whose speech a step gave.
CAPTIONS = ["3D-Grafikkarten", "Soundkarten", "Sound-Qualität", "Grafikmodus",
            "Qualität der Videoseq.", "Fertig", "Abbrechen"]

HINTS = {
    "3D-Grafikkarten": "Select your 3D video device",
    "Soundkarten": "Select your sound device",
    "Sound-Qualität": "Select sampling rate. Higher is slower",
}


def squeeze(text):
    return re.sub(r"\s+", " ", text).strip()


class Failure(Exception):
    pass


def other_orcas():
    """The process ids of this user's Orcas (Orca names its process so, and refuses to start
    while another one of the user's runs, a screen reader of the desktop or another test's)."""
    found = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                           capture_output=True, text=True).stdout.split()
    return [int(pid) for pid in found]


def wait_for_other_orcas(seconds):
    deadline = time.monotonic() + seconds
    while other_orcas():
        if time.monotonic() > deadline:
            raise Failure(f"another Orca of this user runs (process {other_orcas()}): this test "
                          "starts its own, which Orca refuses while another one runs")
        time.sleep(0.5)


class Orca:
    """Orca with its debug log written line by line (it buffers the file otherwise)."""

    def __init__(self, work):
        wait_for_other_orcas(180)
        self.log = os.path.join(work, "orca-debug.log")
        home = os.path.join(work, "home")
        speechd = os.path.join(home, ".config", "speech-dispatcher")
        os.makedirs(speechd)
        # Without a sound server speech-dispatcher's default PulseAudio output stops answering
        # and Orca with it: ALSA's null device takes the sound.
        with open(os.path.join(speechd, "speechd.conf"), "w") as conf:
            conf.write('AudioOutputMethod "alsa"\nAudioALSADevice "null"\n'
                       'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                       'DefaultModule espeak-ng\n')
        self.env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"), LANG="C.UTF-8")
        # A desktop with the screen reader on: the program finds out from the bus, not from Qt's
        # variable.
        self.env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        launcher = ("import builtins, runpy, sys\n"
                    "log = sys.argv[1]\n"
                    "plain = builtins.open\n"
                    "def line_buffered(file, mode='r', buffering=-1, *args, **kwargs):\n"
                    "    if file == log and 'w' in mode:\n"
                    "        buffering = 1\n"
                    "    return plain(file, mode, buffering, *args, **kwargs)\n"
                    "builtins.open = line_buffered\n"
                    "sys.argv = [sys.argv[2], '--debug-file=' + log]\n"
                    "runpy.run_path(sys.argv[0], run_name='__main__')\n")
        self.process = subprocess.Popen(["/usr/bin/python3", "-c", launcher, self.log, ORCA],
                                        env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(work, "orca.err"), "w"))
        self.read = 0
        self.wait_for(["Screen reader on"], 60, "Orca to start")

    def speech(self):
        """The utterances since the last call, key echoes left out."""
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
        except FileNotFoundError:
            return []
        new, self.read = lines[self.read:], len(lines)
        said = []
        for line in new:
            m = re.search(r"SPEECH OUTPUT: '(.*)'\s*[\[{]", line)
            if m and squeeze(m.group(1)).lower() not in KEY_ECHO:
                said.append(squeeze(m.group(1)))
        return said

    def wait_for(self, pieces, timeout, what):
        """Collects speech until the pieces were said in this order, then a little longer for
        anything said after them; returns all of it as one text."""
        heard = []
        deadline = time.monotonic() + timeout
        while True:
            heard += self.speech()
            if in_order(" ".join(heard), pieces):
                break
            if self.process.poll() is not None:
                raise Failure(f"Orca ended (status {self.process.returncode}) waiting for {what}")
            if time.monotonic() > deadline:
                raise Failure(f"waiting for {what}: heard {heard!r}, expected {pieces!r} in order")
            time.sleep(0.05)
        quiet_since = time.monotonic()
        while time.monotonic() - quiet_since < 1.0:
            time.sleep(0.1)
            more = self.speech()
            if more:
                heard += more
                quiet_since = time.monotonic()
        return " ".join(heard)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        # speech-dispatcher, started by Orca, keeps running as a daemon of its own.
        runtime = os.environ.get("XDG_RUNTIME_DIR", "")
        pidfile = os.path.join(runtime, "speech-dispatcher", "pid", "speech-dispatcher.pid")
        try:
            with open(pidfile) as f:
                os.kill(int(f.read().strip()), signal.SIGTERM)
        except (OSError, ValueError):
            pass


def in_order(text, pieces):
    at = 0
    for piece in pieces:
        found = text.find(squeeze(piece), at)
        if found < 0:
            return False
        at = found + len(squeeze(piece))
    return True


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=False, capture_output=True, text=True)


class Walk:
    def __init__(self, orca, dialog):
        self.orca, self.dialog, self.steps = orca, dialog, 0

    def step(self, keys, say, also=()):
        """Types the keys; the speech must hold `say` in order, and of the other controls only
        those named in `also`."""
        self.steps += 1
        for key in keys.split():
            xdotool("key", "--clearmodifiers", key)
            time.sleep(0.15)
        what = f"step {self.steps} ({keys})"
        heard = self.orca.wait_for(say, 20, what)
        print(f"{what}: {heard}")
        own = [c for c in CAPTIONS if any(c in piece for piece in say)] + list(also)
        for caption in CAPTIONS:
            if caption not in own and re.search(r"(^|\W)" + re.escape(caption) + r"(\W|$)", heard):
                raise Failure(f"{what}: {caption!r} spoken while the focus is elsewhere: {heard!r}")
        return heard

    def where_am_i(self, say):
        self.step("KP_Enter", say)

    def list_says(self, keys, caption, entry, **kwargs):
        hint = [HINTS[caption]] if caption in HINTS else []
        return self.step(keys, [caption, "combo box", entry] + hint, **kwargs)


def button(name):
    # at-spi2-core 2.56 calls the role "button", 2.46 "push button".
    return [name, "button"]


def open_dialog(simulated, fixture, work):
    dialog = subprocess.Popen([simulated, "--devices", fixture], cwd=work,
                              env=dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON=""),
                              stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "setup.err"), "w"))
    window = ""
    for _ in range(200):
        found = xdotool("search", "--onlyvisible", "--name", f"^{TITLE}$").stdout.split()
        if found:
            window = found[-1]
            break
        if dialog.poll() is not None:
            raise Failure(f"the dialog ended at once (status {dialog.returncode})")
        time.sleep(0.1)
    if not window:
        raise Failure("no dialog")
    # As a window manager gives a new window the keyboard.
    xdotool("windowfocus", "--sync", window)
    return dialog


def close(walk):
    xdotool("key", "--clearmodifiers", "alt+a")
    try:
        status = walk.dialog.wait(10)
    except subprocess.TimeoutExpired:
        raise Failure("the dialog still runs after Alt+A")
    if status != 0:
        raise Failure(f"the dialog ended with status {status}")


def walk_case(orca, walk):
    orca.wait_for(["Korvane Setup program dialog", "3D-Grafikkarten", "combo box",
                   "Voodoo Banshee 3D Accelerator", "Select your 3D video device"], 30,
                  "the dialog's first announcement")
    # Tab through every control (the video mode list after the buttons) and back.
    forward = [("Soundkarten", "Sound Blaster Live! Wave Device"),
               ("Sound-Qualität", "Hoch (44 kHz)"), ("Fertig", None), ("Abbrechen", None),
               ("Grafikmodus", "640x480x16"), ("Qualität der Videoseq.", "Hoch (640 x 400)"),
               ("3D-Grafikkarten", "Voodoo Banshee 3D Accelerator")]
    for caption, entry in forward:
        if entry is None:
            walk.step("Tab", button(caption))
        else:
            walk.list_says("Tab", caption, entry)
    for caption, entry in reversed(forward[:-1]):
        if entry is None:
            walk.step("shift+Tab", button(caption))
        else:
            walk.list_says("shift+Tab", caption, entry)
    # Arrows in a closed list: the list says its new entry, and only the list.
    walk.list_says("Down", "Soundkarten", "SB Audigy Audio [DC00]")
    walk.list_says("Up", "Soundkarten", "Sound Blaster Live! Wave Device")
    # The display driver changed by an arrow key: the video modes are filled again for it,
    # silently, while the focus stays on the driver.
    walk.step("shift+Tab", ["3D-Grafikkarten", "combo box", "Voodoo Banshee 3D Accelerator"])
    walk.list_says("Down", "3D-Grafikkarten", "Riva TNT2 Ultra")
    walk.where_am_i(["3D-Grafikkarten", "combo box", "Riva TNT2 Ultra",
                     "Select your 3D video device"])
    # Open the list, pick the other entry, close it: the list speaks with the pick.
    walk.step("alt+Down", [], also=["3D-Grafikkarten"])
    walk.step("Up", ["Voodoo Banshee 3D Accelerator"])
    walk.list_says("Return", "3D-Grafikkarten", "Voodoo Banshee 3D Accelerator")
    walk.where_am_i(["3D-Grafikkarten", "combo box", "Voodoo Banshee 3D Accelerator"])
    # Flat review, line by line: each caption once, with its list's entry.
    walk.step("KP_Subtract", ["Entering flat review"], also=CAPTIONS)
    lines = [("KP_Up", "3D-Grafikkarten Voodoo Banshee 3D Accelerator"),
             ("KP_Page_Up", "Grafikmodus 640x480x16"),
             ("KP_Page_Up", "Soundkarten Sound Blaster Live! Wave Device"),
             ("KP_Page_Up", "Sound-Qualität Hoch (44 kHz)"),
             ("KP_Page_Up", "Qualität der Videoseq. Hoch (640 x 400) Fertig Abbrechen")]
    for key, line in lines:
        heard = walk.step(key, [line], also=CAPTIONS)
        if squeeze(heard).rstrip(".") != squeeze(line):
            raise Failure(f"flat review read {heard!r} where the line is {line!r}")
    walk.step("KP_Subtract", ["Leaving flat review"], also=CAPTIONS)
    close(walk)


def no_devices_case(orca, walk):
    # Nothing the keyboard reaches says that the display and sound lists are unavailable: the
    # dialog's first announcement does.
    orca.wait_for(["Korvane Setup program dialog",
                   "Unavailable: 3D-Grafikkarten, empty; Soundkarten, Kein sound; "
                   "Sound-Qualität, Hoch (44 kHz)", "Fertig", "button"], 30,
                  "the dialog's first announcement")
    walk.step("Tab", button("Abbrechen"))
    heard = walk.step("Tab", ["Grafikmodus", "combo box"])
    if heard.count("Grafikmodus") != 1:
        raise Failure(f"the empty video mode list said its caption in place of an entry: {heard!r}")
    walk.step("Tab", ["Qualität der Videoseq.", "combo box", "Hoch (640 x 400)"])
    walk.step("Tab", button("Fertig"))
    close(walk)


def main(argv):
    if len(argv) != 4 or argv[1] not in ("walk", "no-devices"):
        sys.exit("usage: screen_reader_e2e.py walk|no-devices SETUP-SIMULATED FIXTURES")
    case = argv[1]
    simulated, fixtures = (os.path.abspath(p) for p in argv[2:])
    fixture = os.path.join(fixtures, "no-3d-no-sound.json" if case == "no-devices"
                           else "two-drivers-three-sound.json")
    work = tempfile.mkdtemp(prefix="kvn-orca.")
    orca = dialog = None
    try:
        orca = Orca(work)
        dialog = open_dialog(simulated, fixture, work)
        walk = Walk(orca, dialog)
        (walk_case if case == "walk" else no_devices_case)(orca, walk)
        print(f"ok ({case}, {walk.steps} steps)")
        return 0
    except Failure as failure:
        print(f"FAIL ({case}): {failure}", file=sys.stderr)
        return 1
    finally:
        if dialog is not None and dialog.poll() is None:
            dialog.kill()
            dialog.wait()
        if orca is not None:
            orca.stop()
        if os.environ.get("KVN_KEEP_ORCA_LOG"):
            print(f"Orca's log: {work}", file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
