"""Hostile local clients of the MCP endpoint and a well-behaved agent beside them, against
a real `dovrenik-driver serve`. Shared by the black-box tests (outcomes) and the benchmark
(figures). Every socket goes to 127.0.0.1 only, and every load is bounded in count and time.

The hostile clients run in a process of their own, so that the agent's timings are not
disturbed by them more than by the server itself."""

import fcntl
import json
import multiprocessing
import os
import random
import selectors
import socket
import struct
import subprocess
import sys
import termios
import threading
import time

# What each hostile client does once connected. None of them has the token.
KINDS = ("idle", "slow_head", "slow_body", "slow_big_body", "unread", "nested_body", "big_body")

# Clients with the token that try to lock every other agent out, with their usual count:
# a wait for the run with the longest time-out, hung up at once (and sent again); a head
# that declares the largest body and sends ten bytes of it, then stalls (and comes again
# after its 408); a body of 2 MB trickled 8 KB every 50 ms.
LOCKOUT_KINDS = {"hung_up_wait": 600, "declared_size": 70, "trickled_upload": 200}
TRICKLE_PIECE = 8 * 1024
TRICKLE_INTERVAL = 0.05


def _nested_arrays(size):
    """A ping whose params are `[[],[],...]` of about `size` bytes: cheap to send, dear to
    parse into a tree."""
    count = max(1, (size - 60) // 3)
    params = "[" + ",".join(["[]"] * count) + "]"
    return '{"jsonrpc":"2.0","method":"ping","id":1,"params":%s}' % params


def request_bytes(port, body, target="/mcp", extra=""):
    if isinstance(body, str):
        body = body.encode()
    head = (
        "POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: application/json\r\n%s"
        "Content-Length: %d\r\n\r\n" % (target, port, extra, len(body))
    )
    return head.encode() + body


# A wait hung up at once is sent again this long after.
WAIT_AGAIN_AFTER = 1.0


class _Client:
    def __init__(self, kind, port, payloads, progress=None):
        self.kind = kind
        self.port = port
        self.payloads = payloads
        self.progress = progress
        self.trickle = kind in ("slow_head", "slow_body", "slow_big_body")
        self._connect()

    def _count(self, which):
        if self.progress is not None:
            with self.progress[which].get_lock():
                self.progress[which].value += 1

    def _connect(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        # Each trickled byte leaves at once, not gathered by the sender.
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock.setblocking(False)
        self.sock.connect_ex(("127.0.0.1", self.port))
        self.pending = self.payloads.get(self.kind, b"")
        self.upload_left = 2000000 if self.kind == "trickled_upload" else 0
        self.next_piece = time.monotonic()

    def pump(self):
        """Sends what this kind sends now; False once the server has closed on it. A wait is
        hung up as soon as it is sent, and sent again a while later."""
        if self.sock is None:
            if time.monotonic() >= self.again_at:
                self._connect()
            return True
        try:
            if self.kind != "unread":
                data = self.sock.recv(65536)
                if data == b"":
                    return False
                if data.startswith(b"HTTP/1.1 503 "):
                    self._count("refused")
        except BlockingIOError:
            pass
        except OSError:
            return False
        try:
            if self.pending:
                sent = self.sock.send(self.pending)
                self.pending = self.pending[sent:]
                if not self.pending:
                    self._count("sent")
                if not self.pending and self.kind == "hung_up_wait":
                    self.close()
                    self.again_at = time.monotonic() + WAIT_AGAIN_AFTER
            elif self.trickle:
                self.sock.send(b"a")
            elif self.kind == "unread":
                self.sock.send(self.again)
            elif self.upload_left and time.monotonic() >= self.next_piece:
                piece = min(TRICKLE_PIECE, self.upload_left)
                self.upload_left -= self.sock.send(b" " * piece)
                self.next_piece += TRICKLE_INTERVAL
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:
            return False
        return True

    def close(self):
        if self.sock is not None:
            self.sock.close()
            self.sock = None


def _payloads(port, token):
    ping = b'{"jsonrpc":"2.0","method":"ping","id":1}'
    host = "Host: 127.0.0.1:%d\r\n" % port
    with_token = "/mcp?token=%s" % token
    wait = ('{"jsonrpc":"2.0","method":"tools/call","id":1,"params":{"name":"wait_for_completion",'
            '"arguments":{"timeout_ms":300000}}}')
    declared = (
        "POST %s HTTP/1.1\r\n%sContent-Type: application/json\r\nContent-Length: %%d\r\n\r\n"
        % (with_token, host))
    return {
        "hung_up_wait": request_bytes(port, wait, with_token),
        "declared_size": (declared % 2097152).encode() + b'{"jsonrpc"',
        "trickled_upload": (declared % 2000000).encode(),
        "slow_head": ("POST /mcp HTTP/1.1\r\n%sX-Slow: " % host).encode(),
        "slow_body": (
            "POST /mcp HTTP/1.1\r\n%sContent-Type: application/json\r\n"
            "Content-Length: 60000\r\n\r\n" % host
        ).encode(),
        "slow_big_body": (
            "POST /mcp HTTP/1.1\r\n%sContent-Type: application/json\r\n"
            "Content-Length: 2000000\r\n\r\n" % host
        ).encode(),
        "unread": request_bytes(port, ping),
        "nested_body": request_bytes(port, _nested_arrays(60 * 1024)),
        "big_body": request_bytes(port, _nested_arrays(2 * 1024 * 1024 - 64)),
    }


def _run_hostile(kind, count, port, seconds, ready, token, progress):
    payloads = _payloads(port, token)
    clients = []
    deadline = time.monotonic() + seconds
    opened = 0
    while time.monotonic() < deadline:
        while len(clients) < count:
            client = _Client(kind, port, payloads, progress)
            client.again = payloads.get("unread", b"")
            clients.append(client)
            opened += 1
        if opened >= count and not ready.is_set():
            ready.set()
        alive = []
        for client in clients:
            if client.pump():
                alive.append(client)
            else:
                client.close()
        clients = alive
        # Many clients take a millisecond or more per round already.
        if len(clients) < 100:
            time.sleep(0.001)
    for client in clients:
        client.close()


class Hostile:
    """`count` clients of one kind, each reopened when the server drops it, for at most
    `seconds`; stop() ends them sooner. The lockout kinds use `token`."""

    def __init__(self, kind, count, port, seconds=120, token=""):
        self.ready = multiprocessing.Event()
        # How many clients have sent what they send at once, and how many got a 503.
        self.progress = {"sent": multiprocessing.Value("l", 0),
                         "refused": multiprocessing.Value("l", 0)}
        self.process = multiprocessing.Process(
            target=_run_hostile, args=(kind, count, port, seconds, self.ready, token,
                                       self.progress), daemon=True
        )

    def count(self, which):
        return self.progress[which].value

    def wait_for(self, which, at_least, bound=60):
        """True once `which` has reached `at_least`; the bound is for a hang only."""
        until = time.monotonic() + bound
        while self.count(which) < at_least and time.monotonic() < until:
            time.sleep(0.01)
        return self.count(which) >= at_least

    def __enter__(self):
        self.process.start()
        self.ready.wait(30)
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        if self.process.is_alive():
            self.process.terminate()
        self.process.join(10)


def _read_answer(sock, data=b""):
    """One answer from the socket: (status, body, bytes left over), status 0 when the
    connection ended first."""
    while True:
        head_end = data.find(b"\r\n\r\n")
        if head_end >= 0:
            head = data[:head_end].decode("latin-1")
            length = 0
            for line in head.split("\r\n")[1:]:
                name, _, value = line.partition(":")
                if name.lower() == "content-length":
                    length = int(value)
            end = head_end + 4 + length
            if len(data) >= end:
                return int(head.split(" ")[1]), data[head_end + 4 : end].decode(), data[end:]
        chunk = sock.recv(65536)
        if not chunk:
            return 0, "closed: %r" % data[:200], b""
        data += chunk


def exchange(port, payload, timeout=20.0):
    """Sends one request on a new connection; the status and body of its answer, or
    (0, reason) when there was none."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as sock:
            sock.sendall(payload)
            status, body, _ = _read_answer(sock)
            return status, body
    except OSError as error:
        return 0, str(error)


def agent_calls(port, token, calls=None, seconds=None, timeout=20.0, kept=False, failures=None):
    """get_status with the token, each on a new connection or all on one kept connection
    (opened again when lost): a list of (answered, ms). Each call not answered adds its
    status and the start of its answer (or why there was none) to `failures`."""
    body = '{"jsonrpc":"2.0","method":"tools/call","params":{"name":"get_status"},"id":7}'
    payload = request_bytes(port, body, "/mcp?token=" + token)
    results = []
    until = time.monotonic() + seconds if seconds else None
    connection = None
    while (calls is None or len(results) < calls) and (until is None or time.monotonic() < until):
        before = time.monotonic()
        if kept:
            try:
                if connection is None:
                    connection = socket.create_connection(("127.0.0.1", port), timeout=timeout)
                connection.sendall(payload)
                status, text, _ = _read_answer(connection)
            except OSError as error:
                status, text = 0, str(error)
            if status == 0 and connection is not None:
                connection.close()
                connection = None
        else:
            status, text = exchange(port, payload, timeout)
        ms = (time.monotonic() - before) * 1000
        results.append((status == 200 and '"result"' in text, ms))
        if failures is not None and not results[-1][0]:
            failures.append("%d %s after %.0f ms" % (status, text[:200], ms))
        time.sleep(0.005)
    if connection is not None:
        connection.close()
    return results


_failures = []


def check(condition, message):
    """Notes a failed outcome and goes on, so that one run shows them all."""
    if not condition:
        _failures.append(message)
        print("FAIL: " + message, flush=True)


def finish(what):
    """Ends the check: status 1 when an outcome failed."""
    if _failures:
        print("%d failure(s)" % len(_failures))
        sys.exit(1)
    print("%s: all passed" % what)


def tool_call(port, token, name, arguments="{}"):
    """One tools/call with the token: the status and the body of its answer."""
    body = '{"jsonrpc":"2.0","method":"tools/call","id":1,"params":{"name":"%s","arguments":%s}}' % (
        name, arguments)
    return exchange(port, request_bytes(port, body, "/mcp?token=" + token))


def start_endless_run(driver):
    """A script run that lasts longer than any phase, so that every wait waits for it; True
    once get_status shows it running."""
    content = json.dumps({"name": "endless", "content": "WAIT 600000"})
    tool_call(driver.port, driver.token, "create_script", content)
    tool_call(driver.port, driver.token, "run_script", '{"name_or_id":"endless"}')
    status, body = tool_call(driver.port, driver.token, "get_status")
    return status == 200 and "running_script" in body


# The largest script the store takes, all of it a comment of quotation marks: get_script
# answers it with about 1 MB, each mark escaped.
LARGE_ANSWER_SCRIPT = "# " + '"' * (512 * 1024 - 2)


class UnreadAnswers:
    """`count` connections with the token, each asking for a large answer `requests` times
    at once and never reading. Their receive buffers are kept small, so that what waits to
    be sent stays in the server rather than in the system's socket buffers."""

    def __init__(self, driver, count=250, requests=3):
        self.driver = driver
        self.count = count
        self.requests = requests
        self.sockets = []

    def __enter__(self):
        driver = self.driver
        content = json.dumps({"name": "large answer", "content": LARGE_ANSWER_SCRIPT})
        status, body = tool_call(driver.port, driver.token, "create_script", content)
        if status != 200 or '"result"' not in body:
            raise RuntimeError("the large script was not stored: %d %s" % (status, body[:200]))
        call = ('{"jsonrpc":"2.0","method":"tools/call","id":1,"params":{"name":"get_script",'
                '"arguments":{"name_or_id":"large answer"}}}')
        payload = request_bytes(driver.port, call, "/mcp?token=" + driver.token) * self.requests
        for _ in range(self.count):
            sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16 * 1024)
            sock.connect(("127.0.0.1", driver.port))
            sock.sendall(payload)
            self.sockets.append(sock)
        return self

    def __exit__(self, *exc):
        for sock in self.sockets:
            sock.close()
        self.sockets = []


def threads_and_descriptors(pid):
    with open("/proc/%d/status" % pid) as status:
        threads = next(int(line.split()[1]) for line in status if line.startswith("Threads:"))
    return threads, len(os.listdir("/proc/%d/fd" % pid))


class Peaks:
    """The most threads and descriptors of a process, and its largest resident memory, while
    the block runs."""

    def __init__(self, pid):
        self.pid = pid
        self.threads = self.descriptors = self.rss_kib = 0
        self._sampling = False

    def _sample(self):
        while self._sampling:
            try:
                threads, descriptors = threads_and_descriptors(self.pid)
                self.threads = max(self.threads, threads)
                self.descriptors = max(self.descriptors, descriptors)
                self.rss_kib = max(self.rss_kib, rss_kib(self.pid))
            except (OSError, StopIteration):
                pass
            time.sleep(0.01)

    def __enter__(self):
        self._sampling = True
        self._thread = threading.Thread(target=self._sample)
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._sampling = False
        self._thread.join()


def high_water_kib(pid):
    """The most resident memory the process has had."""
    with open("/proc/%d/status" % pid) as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))


def readable_bytes(sock):
    """How many bytes have come on the socket, without reading them."""
    return struct.unpack("i", fcntl.ioctl(sock.fileno(), termios.FIONREAD, b"\0\0\0\0"))[0]


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


# The locks of the ports this process has reserved, held until it ends.
_reserved_ports = []


def reserved_port():
    """A loopback port that no other test takes while this process runs. A port the kernel
    picks for a listener that is then closed is free only for a moment: the kernel hands the
    same range out to every outgoing connection, and another test may pick the same one. So
    the port comes from below that range, is free now, and is reserved by a lock on a file
    of its own, shared by every test on the machine."""
    with open("/proc/sys/net/ipv4/ip_local_port_range") as ports:
        lowest = int(ports.read().split()[0])
    first = max(1024, lowest - 8192)
    count = lowest - first
    os.makedirs("/tmp/dovrenik-test-ports", exist_ok=True)
    start = random.randrange(count)
    for step in range(count):
        port = first + (start + step) % count
        lock = open(f"/tmp/dovrenik-test-ports/{port}", "a")
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            with socket.socket() as probe:
                probe.bind(("127.0.0.1", port))
        except OSError:
            lock.close()
            continue
        _reserved_ports.append(lock)
        return port
    raise RuntimeError("no loopback port could be reserved")


class Driver:
    """`dovrenik-driver serve` with private folders, a known token and a free port; ready
    once it says it serves. `prefix` runs before it (such as prlimit). With `app`, the
    program is the app itself, started on the display of the environment."""

    def __init__(self, driver, work, prefix=(), app=False):
        self.app = app
        self.token = "hostile-test-token-0123456789"
        self.port = reserved_port()
        config = os.path.join(work, "config", "dovrenik")
        data = os.path.join(work, "data", "dovrenik")
        os.makedirs(config, exist_ok=True)
        os.makedirs(data, mode=0o700, exist_ok=True)
        with open(os.path.join(config, "settings.json"), "w") as settings:
            json.dump({"mcp_port": self.port}, settings)
        token_path = os.path.join(data, "mcp-token.txt")
        with open(os.open(token_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write(self.token)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
                   XDG_DATA_HOME=os.path.join(work, "data"), HOME=work)
        if not app:
            env.pop("DISPLAY", None)
        self.err_path = os.path.join(work, "driver.err")
        self.err = open(self.err_path, "w")
        self.process = subprocess.Popen(
            list(prefix) + [driver] + ([] if app else ["serve"]), stdin=subprocess.PIPE,
            stdout=subprocess.DEVNULL, stderr=self.err, env=env)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            with open(self.err_path) as err:
                if "サーバー起動" in err.read():
                    break
            if self.process.poll() is not None:
                break
            time.sleep(0.05)

    @property
    def pid(self):
        return self.process.pid

    def alive(self):
        return self.process.poll() is None

    def stderr(self):
        with open(self.err_path) as err:
            return err.read()

    def close(self):
        if self.alive():
            self.process.stdin.close()
            if self.app:
                self.process.terminate()
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.err.close()
        return self.process.returncode
