#!/usr/bin/python3
"""Real key presses for the shell under Xvfb, through the X server's XTEST
extension: waits for the top-level window named TITLE, gives it the keyboard
and presses KEY COUNT times, one press every SECONDS, until the window closes.

    press-keys.py TITLE KEY COUNT SECONDS [WAIT]

Exits 0 once the presses are sent or the window has gone, 1 when no such
window appeared within WAIT seconds (default 60)."""
import sys
import time

from Xlib import X, XK, display
from Xlib.error import BadWindow
from Xlib.ext import xtest


def named_window(d, title):
    """The first viewable window below the root whose name is title."""
    todo = [d.screen().root]
    while todo:
        w = todo.pop()
        try:
            name = w.get_full_text_property(d.intern_atom('_NET_WM_NAME'), d.intern_atom('UTF8_STRING'))
            if name == title and w.get_attributes().map_state == X.IsViewable:
                return w
            todo.extend(w.query_tree().children)
        except BadWindow:
            continue
    return None


def main():
    title, key, count, every = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    wait = float(sys.argv[5]) if len(sys.argv) > 5 else 60.0
    d = display.Display()
    deadline = time.monotonic() + wait
    window = None
    while window is None:
        window = named_window(d, title)
        if window is None:
            if time.monotonic() > deadline:
                print('no window named ' + title, file=sys.stderr)
                return 1
            time.sleep(0.2)
    code = d.keysym_to_keycode(XK.string_to_keysym(key))
    try:
        # No window manager runs under Xvfb: the window is given the keyboard
        # and the pointer rests over it, as after a user's click.
        geometry = window.get_geometry()
        origin = window.translate_coords(d.screen().root, 0, 0)
        xtest.fake_input(d, X.MotionNotify, x=-origin.x + geometry.width // 2, y=-origin.y + geometry.height // 2)
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        for _ in range(count):
            xtest.fake_input(d, X.KeyPress, code)
            xtest.fake_input(d, X.KeyRelease, code)
            d.sync()
            time.sleep(every)
            window.get_attributes()  # raises once the window has gone
    except BadWindow:
        pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
