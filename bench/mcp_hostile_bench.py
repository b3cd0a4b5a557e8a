#!/usr/bin/env python3
"""The MCP endpoint of a real `dovrenik-driver serve` under hostile local clients without
the token: the driver's resident memory during and after 256 clients of each kind; an
agent's answered calls and p99 beside 1,000 of each kind; the time to answer bodies of many
small objects. Usage: mcp_hostile_bench.py [--app] PROGRAM [seconds per phase, default 5]
[phases, default memory,agent,parse] [hostile clients of the agent phase, default 1000].
With --app, PROGRAM is the app itself (run it under tests/platform/x11/run-with-x)."""

import os
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "blackbox", "lib"))
from mcp_hostile import KINDS, Driver, Hostile, agent_calls, exchange, request_bytes, rss_kib  # noqa: E402


def p99(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(0.99 * len(ordered)))] if ordered else float("nan")


def memory_phase(driver, seconds):
    for kind in KINDS:
        start = rss_kib(driver.pid)
        peak = [start]
        sampling = [True]

        def sample():
            while sampling[0]:
                peak[0] = max(peak[0], rss_kib(driver.pid))
                time.sleep(0.02)

        sampler = threading.Thread(target=sample)
        sampler.start()
        with Hostile(kind, 256, driver.port, seconds=seconds + 30):
            time.sleep(seconds)
        time.sleep(2)  # the server closes what is left and gives memory back
        sampling[0] = False
        sampler.join()
        after = rss_kib(driver.pid)
        print("RSS with 256 %-13s start %6.1f MB, peak %6.1f MB (+%5.1f), after %6.1f MB (+%5.1f)"
              % (kind, start / 1024, peak[0] / 1024, (peak[0] - start) / 1024, after / 1024,
                 (after - start) / 1024), flush=True)


def agent_phase(driver, seconds, hostile_count):
    baseline = agent_calls(driver.port, driver.token, seconds=seconds)
    times = [ms for ok, ms in baseline if ok]
    print("agent alone: %d calls, %.1f %% answered, p99 %.1f ms"
          % (len(baseline), 100.0 * len(times) / max(1, len(baseline)), p99(times)), flush=True)
    for kind in KINDS:
        figures = []
        with Hostile(kind, hostile_count, driver.port, seconds=2 * seconds + 60):
            for kept in (False, True):
                results = agent_calls(driver.port, driver.token, seconds=seconds, timeout=10,
                                      kept=kept)
                times = [ms for ok, ms in results if ok]
                figures.append("%s: %4d calls, %5.1f %% answered, p99 %6.1f ms" % (
                    "kept connection" if kept else "new connection per call", len(results),
                    100.0 * len(times) / max(1, len(results)), p99(times)))
        print("agent beside %d %-13s %s; %s" % (hostile_count, kind, figures[0], figures[1]),
              flush=True)


def timed_call(driver, what, params):
    body = '{"jsonrpc":"2.0","method":"tools/call","id":1,"params":%s}' % params
    payload = request_bytes(driver.port, body, "/mcp?token=" + driver.token)
    before = time.monotonic()
    status, _ = exchange(driver.port, payload, timeout=300)
    print("params of %s (%.2f MB) with the token: status %d in %.3f s"
          % (what, len(body) / 1e6, status, time.monotonic() - before), flush=True)


def parse_phase(driver):
    for count in (16000, 64000, 699000):
        for shape in ("{}", "[]"):
            timed_call(driver, "%6d %s" % (count, shape), "[" + ",".join([shape] * count) + "]")
    # Other shapes near the 2 MiB limit, each one a tool call that the tool reads.
    many = ",".join(["{}"] * 699000)
    timed_call(driver, "a tool's arguments of 699000 {}",
               '{"name":"get_macro","arguments":[%s]}' % many)
    keys = ",".join('"k%d":{"a":[1]}' % i for i in range(110000))
    timed_call(driver, "a tool's arguments of 110000 members",
               '{"name":"get_macro","arguments":{%s}}' % keys)
    timed_call(driver, "a tool's 2 MB text argument",
               '{"name":"get_macro","arguments":{"name_or_id":"%s"}}' % ("\\u00e9" * 349000))


def main():
    arguments = sys.argv[1:]
    app = arguments[:1] == ["--app"]
    if app:
        arguments = arguments[1:]
    driver_path = arguments[0]
    seconds = int(arguments[1]) if len(arguments) > 1 else 5
    wanted = arguments[2].split(",") if len(arguments) > 2 else ["memory", "agent", "parse"]
    hostile_count = int(arguments[3]) if len(arguments) > 3 else 1000
    phases = {"memory": lambda d: memory_phase(d, seconds),
              "agent": lambda d: agent_phase(d, seconds, hostile_count),
              "parse": parse_phase}
    with tempfile.TemporaryDirectory() as work:
        for name in wanted:
            phase = phases[name]
            driver = Driver(driver_path, os.path.join(work, name), app=app)
            try:
                phase(driver)
                if not driver.alive():
                    print("the driver ended: " + driver.stderr()[-300:])
            finally:
                driver.close()


if __name__ == "__main__":
    main()
