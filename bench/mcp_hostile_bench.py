#!/usr/bin/env python3
"""The MCP endpoint of a real `dovrenik-driver serve` under hostile local clients: without
the token, the driver's resident memory during and after 256 clients of each kind, an
agent's answered calls and p99 beside 1,000 of each kind, the time to answer bodies of many
small objects; with the token, an agent's answered calls and p99 beside each attack that
tries to lock the others out (waits hung up at once, bodies declared but not sent, uploads
trickled in), with the driver's peak threads, descriptors and resident memory, and its
memory beside connections that ask for large answers and never read them.
Usage: mcp_hostile_bench.py [--app] PROGRAM [seconds per phase, default 5]
[phases, default memory,agent,parse,lockout,unread_answers] [hostile clients of the agent phase, default
1000]. With --app, PROGRAM is the app itself (run it under tests/platform/x11/run-with-x)."""

import os
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "blackbox", "lib"))
from mcp_hostile import (KINDS, LOCKOUT_KINDS, Driver, Hostile, Peaks, UnreadAnswers,  # noqa: E402
                         agent_calls, exchange, high_water_kib, readable_bytes, request_bytes,
                         rss_kib, start_endless_run, threads_and_descriptors)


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


def agent_figures(results):
    times = [ms for ok, ms in results if ok]
    return "%4d calls, %5.1f %% answered, p99 %6.1f ms" % (
        len(results), 100.0 * len(times) / max(1, len(results)), p99(times))


def lockout_phase(driver, seconds):
    """Each attack of clients with the token beside a run that outlasts it."""
    if not start_endless_run(driver):
        print("lockout: no run to wait for: " + driver.stderr()[-300:], flush=True)
        return
    agent_calls(driver.port, driver.token, calls=5)
    threads, descriptors = threads_and_descriptors(driver.pid)
    print("lockout: the driver at rest with a run: %d threads, %d descriptors, RSS %.1f MB; "
          "load %.1f %.1f %.1f on %d processors"
          % ((threads, descriptors, rss_kib(driver.pid) / 1024) + os.getloadavg()
             + (os.cpu_count(),)), flush=True)
    for kind, count in LOCKOUT_KINDS.items():
        with Peaks(driver.pid) as peaks:
            with Hostile(kind, count, driver.port, seconds=2 * seconds + 120,
                         token=driver.token) as hostile:
                if kind == "trickled_upload":
                    hostile.wait_for("refused", 1)
                else:
                    hostile.wait_for("sent", count)
                figures = [agent_figures(agent_calls(driver.port, driver.token, seconds=seconds,
                                                     timeout=10, kept=kept))
                           for kept in (True, False)]
        print("agent beside %d %-15s kept connection: %s; new connections: %s; peak %d threads,"
              " %d descriptors, RSS %.1f MB; load %.1f" % (
                  count, kind, figures[0], figures[1], peaks.threads, peaks.descriptors,
                  peaks.rss_kib / 1024, os.getloadavg()[0]), flush=True)


def unread_answers_phase(driver, seconds):
    """250 connections with the token that each ask for a 1 MB answer three times and never
    read: the driver's memory before, at its highest, and once they have gone."""
    agent_calls(driver.port, driver.token, calls=5)
    before = rss_kib(driver.pid)
    with UnreadAnswers(driver) as unread:
        while any(readable_bytes(sock) == 0 for sock in unread.sockets):
            time.sleep(0.05)
        results = agent_calls(driver.port, driver.token, seconds=seconds, timeout=10)
    highest = high_water_kib(driver.pid)
    time.sleep(2)  # the server lets the connections go and gives their memory back
    print("unread answers: RSS before %.1f MB, highest %.1f MB (+%.1f), after %.1f MB; agent "
          "beside them: %s" % (before / 1024, highest / 1024, (highest - before) / 1024,
                               rss_kib(driver.pid) / 1024, agent_figures(results)), flush=True)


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
    wanted = (arguments[2].split(",") if len(arguments) > 2
              else ["memory", "agent", "parse", "lockout", "unread_answers"])
    hostile_count = int(arguments[3]) if len(arguments) > 3 else 1000
    phases = {"memory": lambda d: memory_phase(d, seconds),
              "agent": lambda d: agent_phase(d, seconds, hostile_count),
              "parse": parse_phase,
              "lockout": lambda d: lockout_phase(d, seconds),
              "unread_answers": lambda d: unread_answers_phase(d, seconds)}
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
