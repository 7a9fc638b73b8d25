"""Prints, as JSON, what a screen reader finds of one application over AT-SPI:
every accessible object with its role, name, description, states and
actions. Run with /usr/bin/python3 (pyatspi) in the environment of the
application's session bus.

usage: atspi_tree.py <application name>
       atspi_tree.py <application name> --press <role> <name>
The second form does the "Press" action of the first showing object of that
role and name, as a screen reader user would, and prints true when it found
one."""

import json
import sys

import pyatspi


def node(acc, path):
    states = acc.getState()
    try:
        action = acc.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        actions = []
    return {
        "path": path,
        "role": acc.getRoleName(),
        "name": acc.name or "",
        "description": acc.description or "",
        "showing": states.contains(pyatspi.STATE_SHOWING),
        "visible": states.contains(pyatspi.STATE_VISIBLE),
        "actions": actions,
    }


def walk(acc, path, out):
    out.append(node(acc, path))
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            walk(child, f"{path}/{i}", out)


def press(acc, role, name):
    if acc.getRoleName() == role and acc.name == name and acc.getState().contains(pyatspi.STATE_SHOWING):
        action = acc.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == "Press":
                return action.doAction(i) or True
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None and press(child, role, name):
            return True
    return False


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    apps = [(i, a) for i, a in enumerate(apps) if a is not None and a.name == sys.argv[1]]
    if len(sys.argv) > 2 and sys.argv[2] == "--press":
        print(json.dumps(any(press(a, sys.argv[3], sys.argv[4]) for _, a in apps)))
        return
    out = []
    for i, app in apps:
        walk(app, str(i), out)
    print(json.dumps(out, ensure_ascii=False))


if __name__ == "__main__":
    main()
