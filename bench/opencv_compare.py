#!/usr/bin/python3
"""OpenCV's matchTemplate (TM_CCOEFF_NORMED) on the same sizes as template_match_bench:
a 64x64 template on a 1920x1080 screen, with every core and with one. For comparison only;
the application never uses OpenCV. Needs Debian's python3-opencv."""
import sys
import time

try:
    import cv2
    import numpy as np
except ImportError:
    print("opencv comparison skipped: install python3-opencv to run it")
    sys.exit(0)

WIDTH, HEIGHT, SIDE = 1920, 1080, 64


def best_of(function, repeats=10):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return min(times) * 1000, sorted(times)[len(times) // 2] * 1000


def main():
    random = np.random.default_rng(42)
    screen_rgba = random.integers(0, 256, size=(HEIGHT, WIDTH, 4), dtype=np.uint8)
    screen_rgba[:, :, 3] = 255
    screen = cv2.cvtColor(screen_rgba, cv2.COLOR_RGBA2GRAY)
    template = screen[700:700 + SIDE, 1500:1500 + SIDE].copy()

    def search():
        scores = cv2.matchTemplate(screen, template, cv2.TM_CCOEFF_NORMED)
        return cv2.minMaxLoc(scores)

    for label, threads in (("all cores", cv2.getNumberOfCPUs()), ("one core", 1)):
        cv2.setNumThreads(threads)
        best, median = best_of(search)
        print(f"opencv matchTemplate 64x64 on 1920x1080 noise, {label}: "
              f"best {best:.1f} ms, median {median:.1f} ms")


if __name__ == "__main__":
    main()
