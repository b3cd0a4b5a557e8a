"""Outcomes only (alive, refused, answered); the figures are in bench/mcp_hostile_bench.py.
Usage: mcp_hostile_check.py DRIVER"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from mcp_hostile import (KINDS, Driver, Hostile, agent_calls, check, exchange,  # noqa: E402
                         finish, request_bytes)


def ping_answered(driver):
    status, body = exchange(driver.port, request_bytes(driver.port, '{"jsonrpc":"2.0","method":"ping","id":1}'))
    return status == 200 and '"result":{}' in body


def small_cap_and_linear_parse(driver):
    token_target = "/mcp?token=" + driver.token
    # Without the token only the three open methods can be served, and they are small.
    params = "[" + ",".join(["[]"] * 30000) + "]"
    large_ping = '{"jsonrpc":"2.0","method":"ping","id":1,"params":%s}' % params
    status, body = exchange(driver.port, request_bytes(driver.port, large_ping))
    check(status == 413, "a 90 KB body without the token: %d %s" % (status, body[:100]))
    status, body = exchange(driver.port, request_bytes(driver.port, large_ping, token_target))
    check(status == 200 and '"result":{}' in body,
          "the same body with the token: %d %s" % (status, body[:100]))
    status, body = exchange(driver.port, request_bytes(driver.port, large_ping, "/mcp?token=wrong"))
    check(status == 413, "the same body with a wrong token: %d %s" % (status, body[:100]))
    # A body of many small objects, the largest allowed, is answered (not after minutes).
    objects = "[" + ",".join(["{}"] * 699000) + "]"
    call = '{"jsonrpc":"2.0","method":"tools/call","id":2,"params":%s}' % objects
    status, body = exchange(driver.port, request_bytes(driver.port, call, token_target), timeout=60)
    check(status == 200 and "tool name is required" in body,
          "699,000 objects with the token: %d %s" % (status, body[:100]))


def hostile_kinds_leave_the_agent_served(driver):
    for kind in KINDS:
        with Hostile(kind, 300, driver.port, seconds=60):
            results = agent_calls(driver.port, driver.token, calls=20)
        answered = sum(1 for ok, _ in results if ok)
        check(answered == len(results), "beside 300 %s clients the agent got %d of %d answers"
              % (kind, answered, len(results)))
        check(driver.alive(), "the driver ended beside %s clients" % kind)
        if not driver.alive():
            return


def allocation_failure_is_answered(driver):
    # Room for a few parsed bodies of ordinary shape, not for one of empty arrays.
    for _ in range(4):
        ping_answered(driver)
    with open("/proc/%d/status" % driver.pid) as status:
        size_kib = next(int(line.split()[1]) for line in status if line.startswith("VmSize:"))
    limit = (size_kib + 48 * 1024) * 1024
    subprocess.run(["prlimit", "--pid", str(driver.pid), "--as=%d:%d" % (limit, limit)], check=True)
    arrays = "[" + ",".join(["[]"] * 699000) + "]"
    call = '{"jsonrpc":"2.0","method":"tools/call","id":3,"params":%s}' % arrays
    for _ in range(3):
        status, body = exchange(driver.port, request_bytes(driver.port, call, "/mcp?token=" + driver.token), timeout=60)
        check(status in (200, 503), "a costly body near the memory limit: %d %s" % (status, body[:100]))
    check(driver.alive(), "the driver ended when memory ran out: " + driver.stderr()[-300:])
    check(ping_answered(driver), "no ping answered after memory ran out")


def main():
    driver_path = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        for name, step in (("limits", small_cap_and_linear_parse),
                           ("hostile", hostile_kinds_leave_the_agent_served),
                           ("memory", allocation_failure_is_answered)):
            driver = Driver(driver_path, os.path.join(work, name))
            try:
                check(driver.alive() and ping_answered(driver), "the driver did not serve: " + driver.stderr())
                if driver.alive():
                    step(driver)
            finally:
                driver.close()
    finish("mcp hostile clients")


if __name__ == "__main__":
    main()
