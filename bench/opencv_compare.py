#!/usr/bin/python3
"""OpenCV's matchTemplate (TM_CCOEFF_NORMED) and minMaxLoc on the grey screens and
templates that template_match_bench wrote (PGM files in $DOVRENIK_BENCH_SCREENS, default
/tmp/dovrenik-bench-screens), with every core and with one, for comparison beside the
FIND_IMAGE figures. The application never uses OpenCV; `make bench` installs Debian's
python3-opencv for this script."""
import os
import sys
import time

try:
    import cv2
except ImportError:
    print("opencv comparison skipped: install python3-opencv to run it")
    sys.exit(0)

SCENES = ("desktop_1080p_64", "blurred_1080p_64", "desktop_4k_128", "blurred_4k_128")


def timings(function, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        function()
        times.append((time.perf_counter() - start) * 1000)
    times.sort()
    return times[0], times[len(times) // 2]


def main():
    folder = os.environ.get("DOVRENIK_BENCH_SCREENS") or "/tmp/dovrenik-bench-screens"
    for scene in SCENES:
        screen = cv2.imread(os.path.join(folder, scene + ".screen.pgm"), cv2.IMREAD_GRAYSCALE)
        template = cv2.imread(os.path.join(folder, scene + ".template.pgm"), cv2.IMREAD_GRAYSCALE)
        if screen is None or template is None:
            print(f"opencv {scene}: skipped, run template_match_bench first")
            continue

        def search():
            return cv2.minMaxLoc(cv2.matchTemplate(screen, template, cv2.TM_CCOEFF_NORMED))

        repeats = 10 if screen.shape[0] <= 1080 else 5
        for label, threads in (("all_cores", cv2.getNumberOfCPUs()), ("one_core", 1)):
            cv2.setNumThreads(threads)
            best, median = timings(search, repeats)
            print(f"opencv_match_template/{scene}/{label}: best {best:.1f} ms, median {median:.1f} ms")


if __name__ == "__main__":
    main()
