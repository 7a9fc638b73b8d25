"""Screenshots of the real noktavel.exe under Wine, to set two builds side by
side (after a change to the static Qt, say): the four windows, the tray icon
and its menu, the main window's context menu and the conversion error box.
Not a test: it writes PNG files and compares nothing.

    /usr/bin/python3 tests/wine/screenshots.py <noktavel.exe> <endsession_window.exe> \\
        <command_recorder.exe> <template prefix> <output folder>

The template prefix is the one the Wine stories make
(winharness.py --make-template <path>)."""

import os
import sys
import time

import winharness

TITLE = "Ноктавель"
MINUTES_MODE = "[komp]\r\nedit=1\r\ndatatime=0\r\ntray=1\r\n"
# A countdown of 2 minutes with the reminder: the reminder window comes at once.
REMINDER = "[komp]\r\nedit=1\r\ndatatime=0\r\n[time]\r\ncherez=2\r\n[zadacha]\r\ntimer=1\r\nnapominay=1\r\n"
# The main window placed where the box comes up, so the picture shows which is in front.
NOT_A_NUMBER = ("[komp]\r\nedit=1\r\ndatatime=0\r\nt2=1\r\nform=1\r\n[size]\r\nleft=330\r\ntop=250\r\n"
                "[time]\r\ncherez=пять\r\n")
STATUS = (20, 112)  # Label1 of the main window: its context menu
MENU = ["Проверить обновления", "Отмена действия", "Обратная связь", "О программе", "Настройки", "Выход"]


def shoot_window(s, window, path):
    time.sleep(1.5)  # let it paint
    s.x("import", "-window", str(window), path)


def shoot_screen(s, path):
    time.sleep(1.5)
    s.x("import", "-window", "root", path)


def session(**kw):
    s = winharness.WineSession(start_program=False, **kw)
    s.start_window_manager()
    return s


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    paths = [os.path.abspath(a) for a in sys.argv[1:6]]
    winharness.NOKTAVEL, winharness.ENDSESSION_WINDOW, winharness.COMMAND_RECORDER, winharness.TEMPLATE = paths[:4]
    out = paths[4]
    os.makedirs(out, exist_ok=True)

    s = session(ini=MINUTES_MODE, name="shots")
    try:
        s.start_tray_host()
        s.start_program()
        main_window = s.window(TITLE)
        shoot_window(s, main_window, os.path.join(out, "1-main.png"))
        s.open_menu(main_window, *STATUS)
        shoot_screen(s, os.path.join(out, "2-context-menu.png"))
        s.key("Escape")
        for item, title, name in (("Настройки", "Настройки", "3-settings.png"),
                                  ("О программе", "О программе", "4-about.png")):
            s.open_menu(main_window, *STATUS)
            s.key(*(["Down"] * (MENU.index(item) + 1)), "Return")
            try:
                shoot_window(s, s.window(title, timeout=20), os.path.join(out, name))
            except winharness.HarnessError:
                shoot_screen(s, os.path.join(out, name))
            s.key("Escape")
        icon = s.tray_icon()
        if icon:
            s.x("xdotool", "mousemove", "--sync", str(icon[0]), str(icon[1]), "click", "3")
            shoot_screen(s, os.path.join(out, "5-tray-menu.png"))
            s.key("Escape")
    finally:
        s.close()

    s = session(ini=REMINDER, name="shots-reminder")
    try:
        s.start_program()
        s.window(TITLE)
        shoot_screen(s, os.path.join(out, "6-reminder.png"))
    finally:
        s.close()

    s = session(ini=NOT_A_NUMBER, name="shots-box")
    try:
        s.start_program()
        s.window("noktavel")
        s.window(TITLE)
        time.sleep(3)
        shoot_screen(s, os.path.join(out, "7-error-box.png"))
    finally:
        s.close()
    print(f"screenshots in {out}")


if __name__ == "__main__":
    main()
