#!/usr/bin/env python3
"""Time from starting the game to its first title frame on a real X display.

Starts a private Xvfb, then starts the game several times on it and, each
time, reads the screen back every few milliseconds until the title's pixels
show; prints every start and the median. The game is started from the
repository root, where it finds media/.

    bench/startup_time.py [--binary build/bench/polarity] [--runs 9]
"""

import argparse
import array
import ctypes
import os
import signal
import statistics
import subprocess
import sys
import time

WIDTH, HEIGHT = 640, 480
# The title sits in the middle of the screen; reading back only the middle
# third keeps each look short and leaves the CPU to the game.
BAND_TOP, BAND_HEIGHT = HEIGHT // 3, HEIGHT // 3
# A title frame lights up thousands of pixels there; a stray few are not one.
TITLE_PIXELS = 2000
TIMEOUT = 30.0


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the pixel data's layout.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_uint8)),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
    ]


class Screen:
    """The root window of a display, read back through Xlib."""

    ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)
    Z_PIXMAP = 2

    def __init__(self, name):
        self.xlib = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XGetImage.restype = ctypes.POINTER(XImage)
        self.xlib.XGetImage.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.xlib.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.xlib.XOpenDisplay(name.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + name)
        self.root = self.xlib.XDefaultRootWindow(self.display)

    def lit_pixels(self):
        """How many pixels of the middle third of the screen are not black."""
        image = self.xlib.XGetImage(self.display, self.root, 0, BAND_TOP, WIDTH, BAND_HEIGHT,
                                    self.ALL_PLANES, self.Z_PIXMAP)
        if not image:
            return 0
        img = image.contents
        layout_ok = img.bits_per_pixel == 32 and img.bytes_per_line == img.width * 4
        raw = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        self.xlib.XDestroyImage(image)
        if not layout_ok:
            raise RuntimeError("expected a screen of 32-bit pixel words")
        # Whole pixel words, the unused top byte being 0 on a 24-bit screen.
        words = array.array("I", raw)
        return len(words) - words.count(0)

    def close(self):
        self.xlib.XCloseDisplay(self.display)


def free_display():
    # Above the numbers the display tests pick from.
    for n in range(500 + os.getpid() % 100, 1000):
        if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
            return ":%d" % n
    raise RuntimeError("no free display number")


def start_xvfb(name):
    xvfb = subprocess.Popen(["Xvfb", name, "-screen", "0", "%dx%dx24" % (WIDTH, HEIGHT),
                             "-nolisten", "tcp", "-br"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and xvfb.poll() is None:
        try:
            screen = Screen(name)
        except RuntimeError:
            time.sleep(0.05)
            continue
        # An X server that took the number first would answer as well.
        time.sleep(0.2)
        if xvfb.poll() is None:
            return xvfb, screen
        screen.close()
    if xvfb.poll() is None:
        xvfb.terminate()
        xvfb.wait()
    raise RuntimeError("Xvfb did not start on " + name)


def one_start(binary, screen, env):
    """Seconds from starting the game to its first title frame on the screen."""
    start = time.monotonic()
    game = subprocess.Popen([binary, "--full-flashing"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    try:
        while time.monotonic() - start < TIMEOUT:
            if screen.lit_pixels() >= TITLE_PIXELS:
                return time.monotonic() - start
            if game.poll() is not None:
                raise RuntimeError("the game ended with %d before its title" % game.returncode)
        raise RuntimeError("no title after %g s" % TIMEOUT)
    finally:
        game.send_signal(signal.SIGTERM)
        try:
            game.wait(timeout=5)
        except subprocess.TimeoutExpired:
            game.kill()
            game.wait()


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=os.path.join(root, "build", "bench", "polarity"))
    parser.add_argument("--runs", type=int, default=9)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    os.chdir(root)

    name = free_display()
    xvfb, screen = start_xvfb(name)
    env = dict(os.environ, DISPLAY=name)
    try:
        times = []
        for run in range(args.runs):
            # The screen is black again before each start.
            while screen.lit_pixels() >= TITLE_PIXELS:
                time.sleep(0.01)
            seconds = one_start(binary, screen, env)
            times.append(seconds)
            print("start %d: %.0f ms" % (run + 1, seconds * 1000))
        print("median of %d starts: %.0f ms (min %.0f, max %.0f)" % (
            len(times), statistics.median(times) * 1000, min(times) * 1000, max(times) * 1000))
    finally:
        screen.close()
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    try:
        main()
    except RuntimeError as error:
        print("startup_time: %s" % error, file=sys.stderr)
        sys.exit(1)
