"""The main window as the stories on Xvfb drive it: where its controls stand,
and the clicks that start a countdown of minutes and cancel it. s is a
session of tests/e2e/nkharness.py."""

EDIT1 = (60, 18)
BUTTON4 = (81, 78)
STATUS = (20, 112)  # Label1: right click shows the window's context menu
CANCEL_ITEM = 2     # "Отмена действия", second in the context menu


def start_minutes(s, minutes):
    """Types minutes into Edit1 and presses the start button; returns the window."""
    w = s.window("Ноктавель")
    s.click(w, *EDIT1)
    s.type_text(minutes)
    s.click(w, *BUTTON4)
    return w


def cancel(s, w):
    """«Отмена действия» from the window's context menu."""
    s.open_menu(w, *STATUS)
    s.key(*(["Down"] * CANCEL_ITEM), "Return")
