"""The program as a screen reader finds it: the real binary under Xvfb with
an accessibility bus (at-spi-bus-launcher on the private session bus), read
over AT-SPI with pyatspi, the way Orca reads it. Every control on screen must
have a role and a name; the main window is a frame; the banners and the About
window's address are links a reader can press; the inputs say what they are
for; and Qt's own dialogs speak Russian."""

import json
import os
import subprocess

import nkharness

TITLE = "Ноктавель"
HERE = os.path.dirname(os.path.abspath(__file__))
TREE = os.path.join(HERE, "atspi_tree.py")
MINUTES_MODE = "[komp]\r\nedit=1\r\ndatatime=0\r\n"
CLOCK_MODE = "[komp]\r\nedit=0\r\ndatatime=1\r\n"
BANNERS = [
    "Онлайн букмекер - хорошие кф. и бонус за дипозит до 100$",
    "Хочешь зарабатать ? Есть работа для когото тогда тебе сюда ..",
    "это лучшие скидки и акции...",
    "Хочешь увидеть свою рекламу в программах пиши сюда...",
]
# Roles that say nothing of what a control is.
VAGUE_ROLES = {"invalid", "unknown", "filler", "redundant object"}
# A spot of the main window with no control under it, for the context menu.
EMPTY_SPOT = (160, 40)


class AccessibilityTest(nkharness.NkTestCase):

    def session(self, ini):
        s = self.start(ini=ini, start_program=False)
        self.opened = os.path.join(s.dir, "opened.txt")
        bindir = os.path.join(s.dir, "bin")
        os.makedirs(bindir)
        with open(os.path.join(bindir, "xdg-open"), "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" > "{self.opened}"\n')
        os.chmod(os.path.join(bindir, "xdg-open"), 0o755)
        s._spawn("a11y-bus", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=s._env())
        s.wait_until(lambda: "result" in s.session_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                        "GetAddress"),
                     timeout=20, what="the accessibility bus")
        s.start_program(env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                             "PATH": bindir + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
                             "XDG_CURRENT_DESKTOP": "", "DESKTOP_SESSION": "", "BROWSER": ""})
        s.window(TITLE)
        return s

    def atspi(self, s, *args):
        r = subprocess.run(["/usr/bin/python3", TREE, "noktavel", *args], env=s._env(),
                           capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        return json.loads(r.stdout.decode())

    def window(self, s, name, role=None):
        """The objects of the top-level window `name` that are on screen: the
        window first, and only what lies inside showing parents."""
        def find():
            tree = self.atspi(s)
            tops = [n for n in tree if n["path"].count("/") == 1 and n["name"] == name and n["showing"]]
            if not tops:
                return None
            top = tops[0]
            hidden = []
            nodes = []
            for n in tree:
                if not n["path"].startswith(top["path"] + "/") and n is not top:
                    continue
                if any(n["path"].startswith(h + "/") for h in hidden):
                    continue
                if not n["showing"]:
                    hidden.append(n["path"])
                    continue
                nodes.append(n)
            return nodes
        nodes = s.wait_until(find, timeout=20, what=f"the window {name!r} over AT-SPI")
        if role:
            self.assertEqual(nodes[0]["role"], role, nodes[0])
        return nodes

    def assert_all_named(self, nodes):
        for n in nodes:
            self.assertNotIn(n["role"], VAGUE_ROLES, n)
            self.assertTrue(n["name"].strip(), n)

    def find(self, nodes, role, name):
        found = [n for n in nodes if n["role"] == role and n["name"] == name]
        self.assertTrue(found, f"no {role} named {name!r} among {[(n['role'], n['name']) for n in nodes]}")
        return found[0]

    def open_context_menu_item(self, s, downs):
        w = s.window(TITLE)
        s.open_menu(w, *EMPTY_SPOT)
        s.key(*(["Down"] * downs), "Return")

    def test_the_main_window_in_minutes_mode(self):
        s = self.session(MINUTES_MODE)
        nodes = self.window(s, TITLE, role="frame")
        self.assert_all_named(nodes)
        self.find(nodes, "text", "Через сколько минут выполнить действие")
        self.find(nodes, "push button", "Запуск таймер")
        for name in BANNERS:
            self.assertIn("Press", self.find(nodes, "link", name)["actions"])
        # The time picker is not on screen in minutes mode.
        self.assertFalse([n for n in nodes if n["role"] == "spin button"])

        # A reader presses a banner: its page opens.
        self.assertTrue(self.atspi(s, "--press", "link", BANNERS[3]))
        s.wait_until(lambda: os.path.exists(self.opened), what="the banner's page")
        with open(self.opened) as f:
            self.assertTrue(f.read().strip().endswith("/index/0-3"))

    def test_the_main_window_in_clock_mode(self):
        s = self.session(CLOCK_MODE)
        nodes = self.window(s, TITLE, role="frame")
        self.assert_all_named(nodes)
        self.find(nodes, "spin button", "Время суток, когда выполнить действие")
        self.assertFalse([n for n in nodes if n["role"] == "text"])

    def test_the_settings_window_and_its_file_dialog(self):
        s = self.session(MINUTES_MODE)
        self.open_context_menu_item(s, 5)  # "Настройки"
        nodes = self.window(s, "Настройки", role="dialog")
        self.assert_all_named(nodes)
        self.find(nodes, "slider", "Прозрачность окна напоминания:")

        # "Изменить сигнал" opens Qt's file dialog, which must speak Russian.
        settings = s.window("Настройки")
        s.click(settings, 112, 379)
        dialogs = s.wait_until(
            lambda: [n for n in self.atspi(s) if n["path"].count("/") == 1 and n["role"] == "dialog"
                     and n["showing"] and n["name"] != "Настройки"],
            timeout=20, what="the file dialog")
        dialog = self.window(s, dialogs[0]["name"])
        buttons = {n["name"] for n in dialog if n["role"] == "push button"}
        self.assertIn("Отмена", buttons)
        self.assertFalse(buttons & {"Cancel", "&Open", "Open", "Back", "Forward"}, buttons)
        s.key("Escape")

    def test_the_about_window(self):
        s = self.session(MINUTES_MODE)
        self.open_context_menu_item(s, 4)  # "О программе"
        nodes = self.window(s, "О программе", role="dialog")
        self.assert_all_named(nodes)
        address = [n for n in nodes if n["role"] == "link"]
        self.assertEqual(len(address), 1, nodes)
        self.assertIn("Press", address[0]["actions"])

    def test_the_reminder_window(self):
        s = self.session(MINUTES_MODE + "[zadacha]\r\nnapominay=1\r\n")
        w = s.window(TITLE)
        s.click(w, 20, 18)
        s.type_text("2")
        s.click(w, 80, 78)  # "Запуск таймер"
        nodes = self.window(s, "Напоминание", role="dialog")
        self.assert_all_named(nodes)
        self.find(nodes, "push button", "Продолжить")
        self.find(nodes, "push button", "Отменить")


if __name__ == "__main__":
    nkharness.main()
