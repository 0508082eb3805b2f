#!/usr/bin/env python3
"""The reference service under load that used to stop it: how long /healthz takes while
password checks and a 1,000,000-cell generation run, and how much memory unread downloads,
huge bodies, idle connections, 150 bodies of 16 MB at once and stalled downloads of a huge
layout cost. Real Argon2, loopback only.

Usage: under_attack.py path/to/scribora-service [logins,generation,memory,bodies,layouts]
"""
import multiprocessing, resource, socket, sys, threading, time

from benchservice import LOGIN, TEMPLATES, call, new_template_params, request, running_service


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Sampler:
    """Runs self.run on a thread of its own for as long as it is entered."""

    def __init__(self):
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()


class HealthProbe(Sampler):
    """GETs /healthz one after the other on a keep-alive connection and keeps the times."""

    def __init__(self, port):
        self.port, self.times = port, []
        super().__init__()

    def run(self):
        s = socket.create_connection(("127.0.0.1", self.port))
        while not self.stop.is_set():
            t0 = time.perf_counter()
            s.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
            data = b""
            while b'"ok"' not in data:
                chunk = s.recv(4096)
                if not chunk:
                    return
                data += chunk
            self.times.append((time.perf_counter() - t0) * 1000)
            time.sleep(0.005)

    def report(self, label):
        t = sorted(self.times)
        p99 = t[min(len(t) - 1, int(len(t) * 0.99))] if t else float("nan")
        print(f"{label}: /healthz p99 {p99:.1f} ms, max {t[-1]:.1f} ms over {len(t)} probes"
              f" (goal: p99 <= 50 ms)")


class PeakRss(Sampler):
    """Samples the service's resident size every 10 ms while it lives."""

    def __init__(self, pid):
        self.pid = pid
        self.before = self.peak = rss_kib(pid)
        super().__init__()

    def run(self):
        while not self.stop.is_set():
            self.peak = max(self.peak, rss_kib(self.pid))
            time.sleep(0.01)

    def report(self, label, goal_mib):
        after = rss_kib(self.pid)
        print(f"{label}: RSS {self.before // 1024} -> peak {self.peak // 1024} MiB, growth "
              f"{(self.peak - self.before) / 1024:.1f} MiB (goal: <= {goal_mib} MiB); "
              f"{after // 1024} MiB afterwards")


def memory_case(pid, label, attack, goal_mib=64):
    with PeakRss(pid) as rss:
        holder = attack()
        time.sleep(3)
    rss.report(label, goal_mib)
    for s in holder:
        s.close()
    time.sleep(0.5)


def main():
    cases = (sys.argv[2] if len(sys.argv) > 2
             else "logins,generation,memory,bodies,layouts").split(",")
    resource.setrlimit(resource.RLIMIT_NOFILE, (4096, 4096))
    with running_service(sys.argv[1], fast_hash=False) as (proc, port, cookie):
        if "logins" in cases:
            bad_logins(port)
        if "generation" in cases:
            generation(port, cookie)
        if "memory" in cases:
            memory(port, cookie, proc.pid)
        if "bodies" in cases:
            bodies(port, proc.pid)
        if "layouts" in cases:
            stalled_layouts(port, cookie, proc.pid)
        head, _ = request(port, "GET", "/healthz")
        print("a fresh client afterwards:", head.split("\r\n")[0])


def bad_logins(port):
    # twenty bad logins at once, for twenty user IDs
    with HealthProbe(port) as probe:
        time.sleep(0.2)
        threads = [threading.Thread(target=call, args=(
            port, LOGIN, "Login", {"Uid": f"guess{i}", "Pwd": f"wrong{i}"})) for i in range(20)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    probe.report("20 parallel bad logins")


def generation(port, cookie):
    # one generation of 1,000,000 cells: 20,000 characters written 50 times
    text = "".join(chr(0x4E00 + i) for i in range(20000))
    params = new_template_params(port, cookie, "bench20000", text, Title="百万格", WriteCount=50,
                                 WidthOut=18, HeightOut=18, PaddingX=1, PaddingY=1, TipPosTag=0)
    started = time.perf_counter()
    with HealthProbe(port) as probe:
        time.sleep(0.2)
        _, reply = call(port, TEMPLATES, "GetTemplateItem", params, cookie)
        made = time.perf_counter()
        if not reply.get("Exception"):
            # Its pages and layout are made when asked for: the layout of every cell is the
            # largest of them.
            url = reply["TemplateUrl"]
            path = url[url.index("/", len("http://")):]
            head, layout = request(port, "GET", path + "layout.json")
            cells = layout.count(b'"page":')
            for page in (1, 500, 1000):
                request(port, "GET", path + f"pages/{page}.svg")
    if reply.get("Exception"):
        print("generation refused:", reply.get("ExceptionMessage"))
    else:
        print(f"1,000,000-cell generation took {(made - started) * 1000:.0f} ms; its layout.json"
              f" ({len(layout) / 1e6:.0f} MB, {cells:,} cells) and three pages then"
              f" {time.perf_counter() - made:.1f} s")
    probe.report("one 1,000,000-cell generation and its layout")


def memory(port, cookie, pid):
    # memory under load that costs the client nothing
    _, fonts = call(port, TEMPLATES, "GetTemplateFontList", {}, cookie)
    font = fonts[0]["FileName"]

    def unread_fonts():
        held = []
        for _ in range(40):
            s = socket.socket()
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            s.connect(("127.0.0.1", port))
            s.sendall(f"GET /fonts/{font} HTTP/1.1\r\nHost: x\r\nCookie: {cookie}\r\n\r\n"
                      .encode())
            held.append(s)
        return held

    def huge_bodies():
        held = []
        for _ in range(4):
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(f"POST {TEMPLATES} HTTP/1.1\r\nHost: x\r\n"
                      f"Content-Length: {300 * 1024 * 1024}\r\n\r\n".encode())
            held.append(s)
        block = b"{" * (1024 * 1024)
        for s in held:
            s.settimeout(0.2)
            try:
                for _ in range(300):
                    s.sendall(block)
            except OSError:
                pass
        return held

    def idle_connections():
        return [socket.create_connection(("127.0.0.1", port)) for _ in range(1000)]

    memory_case(pid, "40 unread font downloads", unread_fonts)
    memory_case(pid, "four 300 MiB bodies", huge_bodies)
    memory_case(pid, "1,000 idle connections", idle_connections)


def send_bodies(port, count, out):
    """count connections at once, each POSTing 16,000,000 bytes that are not JSON; puts the
    statuses they were answered with on out."""
    statuses = []

    def send():
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=60)
            s.sendall(f"POST {TEMPLATES} HTTP/1.1\r\nHost: x\r\n"
                      f"Content-Type: application/json\r\nContent-Length: 16000000\r\n\r\n"
                      .encode())
            block = b"x" * 1000000
            try:
                for _ in range(16):
                    s.sendall(block)
            except OSError:
                pass
            answer = s.recv(64)
            statuses.append(answer[9:12].decode() if answer else "closed")
            s.close()
        except OSError as e:
            statuses.append(type(e).__name__)

    threads = [threading.Thread(target=send) for _ in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    out.put(statuses)


def bodies(port, pid):
    # 150 connections at once, no login. The senders run in a process of their own, so that
    # they do not hold up the probe's thread.
    results = multiprocessing.Queue()
    with HealthProbe(port) as probe, PeakRss(pid) as rss:
        senders = multiprocessing.Process(target=send_bodies, args=(port, 150, results))
        senders.start()
        statuses = results.get()
        senders.join()
        time.sleep(1)
    rss.report("150 x 16,000,000-byte non-JSON bodies at once", 256)
    probe.report("150 x 16 MB bodies")
    print("  answers:", {k: statuses.count(k) for k in sorted(set(statuses))})


def stalled_layouts(port, cookie, pid):
    # A template of about 970,000 cells; ten clients fetch its layout.json through its link and
    # never read it.
    text = "".join(chr(0x4E00 + i) for i in range(19400))
    params = new_template_params(port, cookie, "bench19400", text, Title="九十七万格",
                                 WriteCount=50, WidthOut=18, HeightOut=18, PaddingX=1,
                                 PaddingY=1, TipPosTag=0)
    _, reply = call(port, TEMPLATES, "GetTemplateItem", params, cookie)
    if reply.get("Exception"):
        print("generation refused:", reply.get("ExceptionMessage"))
        return
    url = reply["TemplateUrl"]
    path = url[url.index("/", len("http://")):] + "layout.json"
    with HealthProbe(port) as probe, PeakRss(pid) as rss:
        held = []
        for _ in range(10):
            s = socket.socket()
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            s.connect(("127.0.0.1", port))
            s.sendall(f"GET {path} HTTP/1.1\r\nHost: x\r\n\r\n".encode())
            held.append(s)
        first = [s.recv(12) for s in held]
        time.sleep(5)
        fresh, _ = request(port, "GET", "/healthz")
    rss.report("10 unread downloads of a 970,000-cell layout.json", 256)
    probe.report("10 stalled layout.json downloads")
    print("  first answers:", {a.decode(): first.count(a) for a in set(first)},
          "; a fresh client meanwhile:", fresh.split("\r\n")[0])
    for s in held:
        s.close()


if __name__ == "__main__":
    main()
