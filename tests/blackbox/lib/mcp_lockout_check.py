"""Clients with the token that try to lock every other agent out of a real
`dovrenik-driver serve`: waits for a run hung up at once, heads declaring a body that never
comes, uploads trickled in. Beside each, an agent's get_status is answered every time, on
a connection it keeps and on new ones, while the driver's threads and descriptors stay
within its caps; answers asked for by hundreds of connections that never read them keep
the driver within its memory budget, and it shrinks back once they have gone. Outcomes only; the figures are in bench/mcp_hostile_bench.py.
Usage: mcp_lockout_check.py DRIVER"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from mcp_hostile import (LOCKOUT_KINDS, Driver, Hostile, Peaks, UnreadAnswers,  # noqa: E402
                         agent_calls, check, finish, high_water_kib, readable_bytes, rss_kib,
                         start_endless_run, threads_and_descriptors)

# The server's caps: open connections, and the threads that serve them. A connection
# pushed out is let go by its thread at that thread's next step, so a few may be on their
# way out, their descriptors still open.
CONNECTION_CAP = 256
THREAD_CAP = 256
ON_THEIR_WAY_OUT = 32
AGENT_CALLS = 100

# What shows that the attack has taken hold: every client has sent what it sends at once
# (the waits, the heads), or the trickled uploads have filled what they may take.
def attack_under_way(hostile, kind, count):
    if kind == "trickled_upload":
        return hostile.wait_for("refused", 1)
    return hostile.wait_for("sent", count)


def attack_beside_an_agent(driver, kind, count):
    check(start_endless_run(driver), "no run to wait for: " + driver.stderr()[-300:])
    agent_calls(driver.port, driver.token, calls=5)
    threads_before, descriptors_before = threads_and_descriptors(driver.pid)
    with Peaks(driver.pid) as peaks:
        with Hostile(kind, count, driver.port, seconds=300, token=driver.token) as hostile:
            check(attack_under_way(hostile, kind, count),
                  "%d %s clients did not get under way" % (count, kind))
            for kept in (True, False):
                failures = []
                results = agent_calls(driver.port, driver.token, calls=AGENT_CALLS, timeout=20,
                                      kept=kept, failures=failures)
                answered = sum(1 for ok, _ in results if ok)
                check(answered == len(results),
                      "beside %d %s clients the agent got %d of %d answers on %s; first missed: %s"
                      % (count, kind, answered, len(results),
                         "a kept connection" if kept else "new connections", failures[:1]))
    check(peaks.threads <= threads_before + THREAD_CAP + ON_THEIR_WAY_OUT,
          "beside %s clients the driver had %d threads (%d before)"
          % (kind, peaks.threads, threads_before))
    check(peaks.descriptors <= descriptors_before + CONNECTION_CAP + ON_THEIR_WAY_OUT,
          "beside %s clients the driver had %d descriptors (%d before)"
          % (kind, peaks.descriptors, descriptors_before))
    # What the attack held is given back while the run goes on: nothing waits for it any
    # more. The bound is for a hang only.
    until = time.monotonic() + 60
    while threads_and_descriptors(driver.pid)[1] > descriptors_before and time.monotonic() < until:
        time.sleep(0.05)
    left = threads_and_descriptors(driver.pid)[1]
    check(left <= descriptors_before, "after %s clients the driver kept %d descriptors (%d before)"
          % (kind, left, descriptors_before))
    check(driver.alive(), "the driver ended beside %s clients" % kind)


# The bytes in flight (bodies, their params, answers waiting to be read), and what the
# threads' stacks and the answers being built take beside them.
BUDGET_KIB = 128 * 1024
BESIDE_THE_BUDGET_KIB = 64 * 1024
# What the allocator keeps once the answers have gone: a little in each of its arenas.
KEPT_AFTER_KIB = 32 * 1024


def unread_answers_stay_within_the_budget(driver):
    agent_calls(driver.port, driver.token, calls=5)
    before = rss_kib(driver.pid)
    with UnreadAnswers(driver) as unread:
        # Every connection has the beginning of its first answer, or of a refusal.
        until = time.monotonic() + 120
        while (any(readable_bytes(sock) == 0 for sock in unread.sockets)
               and time.monotonic() < until):
            time.sleep(0.05)
        check(all(readable_bytes(sock) > 0 for sock in unread.sockets),
              "not every connection got the beginning of an answer")
        results = agent_calls(driver.port, driver.token, calls=20, timeout=20)
        check(all(ok for ok, _ in results), "beside unread answers the agent got %d of %d answers"
              % (sum(1 for ok, _ in results if ok), len(results)))
    grown = high_water_kib(driver.pid) - before
    check(grown <= BUDGET_KIB + BESIDE_THE_BUDGET_KIB,
          "unread answers grew the driver by %d MiB (%d MiB before)" % (grown // 1024, before // 1024))
    # Once they have gone, what they held goes back to the system. The bound is for a hang.
    until = time.monotonic() + 120
    while rss_kib(driver.pid) > before + KEPT_AFTER_KIB and time.monotonic() < until:
        time.sleep(0.1)
    left = rss_kib(driver.pid)
    check(left <= before + KEPT_AFTER_KIB, "after unread answers the driver kept %d MiB (%d MiB before)"
          % (left // 1024, before // 1024))
    check(driver.alive(), "the driver ended beside unread answers")


def main():
    driver_path = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        for kind, count in LOCKOUT_KINDS.items():
            driver = Driver(driver_path, os.path.join(work, kind))
            try:
                attack_beside_an_agent(driver, kind, count)
            finally:
                driver.close()
        driver = Driver(driver_path, os.path.join(work, "unread_answers"))
        try:
            unread_answers_stay_within_the_budget(driver)
        finally:
            driver.close()
    finish("mcp token holders")


if __name__ == "__main__":
    main()
