"""The sections every device report has in JSON, on Linux and on Windows alike (setup-probe
--json); each platform adds its own header members beside them."""

TOP = {"format_version", "program_version", "displays_switched", "display_enumeration",
       "display_drivers", "sound_enumeration", "sound_devices", "sound_list"}
DRIVER = {"description", "name", "guid", "create", "listed_by_setup", "why_not_listed",
          "what_to_try", "video_modes", "modes_offered", "probes"}
PROBE = {"mode", "capable", "failed_step", "reason", "renderer", "steps"}
SOUND = {"description", "module", "guid", "listed_by_setup"}
OUTCOME = {"result", "detail"}
HEADER = {
    "linux": {"sdl_version", "session", "left_behind_layout", "opengl", "video_driver",
              "audio_driver"},
    "windows": {"build", "windows_version", "wine_version", "guard_warning"},
}


def problems(report, platform):
    """What in the report differs from the shared sections and the platform's header."""
    found = []
    want = TOP | HEADER[platform]
    if set(report) != want:
        found.append(f"top-level members: missing {sorted(want - set(report))}, "
                     f"unknown {sorted(set(report) - want)}")
    for key in ("display_enumeration", "sound_enumeration"):
        if set(report.get(key) or {}) != OUTCOME:
            found.append(f"{key}: {report.get(key)}")
    for d in report.get("display_drivers", []):
        if set(d) != DRIVER:
            found.append(f"display driver members {sorted(d)}")
        for p in d.get("probes", []):
            if set(p) != PROBE:
                found.append(f"probe members {sorted(p)}")
    for s in report.get("sound_devices", []):
        if set(s) != SOUND:
            found.append(f"sound device members {sorted(s)}")
    if (report.get("sound_list") or [None])[-1] != "Kein sound":
        found.append(f"sound_list {report.get('sound_list')} does not end with no sound")
    return found
