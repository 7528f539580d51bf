#!/usr/bin/python3
# Reads the set-up dialog through AT-SPI as a screen reader does and prints what it found.
#   atspi_client.py tree                print the dialog, its lists and its buttons
#   atspi_client.py focused NAME        wait until the control named NAME has the focus
# Waits (up to 15 s) for the dialog to appear with a focused control first. Debian's own
# python3 is named on purpose: the AT-SPI bindings are installed for it, not for others.
import sys
import time

import pyatspi

TITLE = "Korvane Setup program"
TIMEOUT = 15.0


def fresh(acc):
    # libatspi keeps what it has read; a control's focus and selection change under it.
    try:
        acc.clear_cache()
    except AttributeError:
        pass
    return acc


def find_dialog():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for window in fresh(app):
            if window is not None and window.name == TITLE:
                return window
    return None


def controls(window):
    """The lists and buttons, in the window's own order."""
    return [c for c in window
            if c is not None and c.getRole() in (pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_PUSH_BUTTON)]


def states(acc):
    s = acc.getState()
    return [name for name, state in (("enabled", pyatspi.STATE_ENABLED), ("focused", pyatspi.STATE_FOCUSED))
            if s.contains(state)]


def labelled_by(acc):
    names = []
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def value(combo):
    """The entry as screen readers read it: Orca 43 takes the list's text, Orca 48 its
    "valuetext" attribute where there is one (Qt 6.8), else the selected item of its drop-down
    (which Qt 6.4 does not expose). Where both are there, they must agree."""
    try:
        text = combo.queryText()
        entry = text.getText(0, text.characterCount)
    except NotImplementedError:
        return None
    attributes = dict(a.split(":", 1) for a in combo.getAttributes() if ":" in a)
    if "valuetext" in attributes and attributes["valuetext"] != entry:
        return f"{entry} (valuetext {attributes['valuetext']})"
    return entry


def language(combo):
    """The language its text attributes give the list's entry."""
    try:
        attributes = combo.queryText().getAttributes(0)[0]
    except NotImplementedError:
        return "-"
    for attribute in attributes.split(";"):
        name, _, setting = attribute.strip().partition(":")
        if name == "language":
            return setting
    return "-"


def shortcut(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            return action.getKeyBinding(i)
    return ""


# The roles by their AT-SPI constant, not by the library's name for it: at-spi2-core 2.56 calls
# a push button "button" (2.46: "push button"), the same role. The expected trees, which the
# MSAA test under Wine shares, keep the older names.
ROLE_NAMES = {
    pyatspi.ROLE_DIALOG: "dialog",
    pyatspi.ROLE_COMBO_BOX: "combo box",
    pyatspi.ROLE_PUSH_BUTTON: "push button",
}


def role_name(acc):
    return ROLE_NAMES.get(acc.getRole()) or acc.getRoleName()


def q(text):
    return '"' + text + '"'


def describe(acc):
    line = f"{role_name(acc)} {q(acc.name)}"
    if acc.getRole() == pyatspi.ROLE_COMBO_BOX:
        line += f" description {q(acc.description)}"
        line += " labelled-by " + (", ".join(q(n) for n in labelled_by(acc)) or "-")
        entry = value(acc)
        line += " value " + ("-" if entry is None else q(entry))
        line += " language " + q(language(acc))
    else:
        line += f" shortcut {q(shortcut(acc))}"
    return line + " [" + " ".join(states(acc)) + "]"


def focused_name(window):
    for c in controls(window):
        if c.getState().contains(pyatspi.STATE_FOCUSED):
            return c.name
    return None


def wait_for(predicate, what):
    deadline = time.monotonic() + TIMEOUT
    while True:
        window = find_dialog()
        if window is not None and predicate(window):
            return window
        if time.monotonic() > deadline:
            seen = "no dialog" if window is None else "focus on " + repr(focused_name(window))
            sys.exit(f"atspi_client: timed out waiting for {what} ({seen})")
        time.sleep(0.2)


def main(argv):
    if argv[1:2] == ["tree"]:
        window = wait_for(lambda w: focused_name(w) is not None, "a focused control")
        line = f"{role_name(window)} {q(window.name)}"
        if window.description:
            line += f" description {q(window.description)}"
        print(line)
        for c in controls(window):
            print("  " + describe(c))
    elif argv[1:2] == ["focused"] and len(argv) == 3:
        wait_for(lambda w: focused_name(w) == argv[2], "the focus on " + repr(argv[2]))
    else:
        sys.exit("usage: atspi_client.py tree | focused NAME")


if __name__ == "__main__":
    main(sys.argv)
