"""The conversion error box at start-up of the real noktavel.exe under Wine: a
fass.ini whose minutes text is not a number raises it during the settings
load, and the main window, which the start-up timer shows about a second
later while the box still waits, must not cover it. The box is modal to the
whole program, so a box behind the main window leaves a window that takes no
clicks. Watched in the stacking order, sampled until the box is answered: the
window manager's (openbox) and, with none, Wine's own."""

import re
import time

import winharness

TITLE = "Ноктавель"
BOX_TITLE = "noktavel"  # the boxes carry the executable's name
# Minutes mode, the start-up timer on and the window to be shown by it.
NOT_A_NUMBER = "[komp]\r\nedit=1\r\ndatatime=0\r\nt2=1\r\nform=1\r\n[time]\r\ncherez=пять\r\n"


def stacking(s, window_manager):
    """The top-level windows from the bottom to the top."""
    if window_manager:
        out = s.x("xprop", "-root", "_NET_CLIENT_LIST_STACKING", check=False)
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]
    # xwininfo lists the root's children from the top down.
    out = s.x("xwininfo", "-root", "-children")
    return [int(w, 16) for w in reversed(re.findall(r"^\s+(0x[0-9a-f]+)", out, re.M))]


class ErrorBoxStories(winharness.WineTestCase):

    def box_stays_in_front_until_answered(self, window_manager):
        s = self.start_on_desktop(window_manager=window_manager, ini=NOT_A_NUMBER)
        box = s.window(BOX_TITLE)
        main = s.window(TITLE)

        def box_above():
            order = stacking(s, window_manager)
            return box in order and main in order and order.index(box) > order.index(main)

        # Just after the main window shows it may be on top for a moment; then
        # the box is in front, and stays there while it waits.
        s.wait_until(box_above, timeout=20, what="the box in front of the main window")
        for _ in range(12):
            time.sleep(0.5)
            self.assertTrue(box_above(), f"the box went behind the main window: stacking "
                            f"{[hex(w) for w in stacking(s, window_manager)]}, box {box:#x}, main {main:#x}")
        self.assertIn(box, s.shown(BOX_TITLE))
        # A click on the main window, which waits for the box: a window manager
        # raises what is clicked, and the box must be in front again.
        s.click(main, 60, 100)
        time.sleep(1)
        s.wait_until(box_above, timeout=20, what="the box in front again after a click on the main window")

        # Answered with Enter, which reaches the box since it has the focus.
        s.key("Return")
        s.wait_until(lambda: not s.shown(BOX_TITLE), timeout=20, what="the box to close")
        self.assertIn(main, s.shown(TITLE))
        self.assertTrue(s.running())

    def test_the_box_stays_in_front_on_a_desktop(self):
        self.box_stays_in_front_until_answered(window_manager=True)

    def test_the_box_stays_in_front_without_a_window_manager(self):
        self.box_stays_in_front_until_answered(window_manager=False)


if __name__ == "__main__":
    winharness.main()
