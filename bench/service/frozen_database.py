#!/usr/bin/env python3
"""The reference service on a PostgreSQL server that is frozen (SIGSTOP on the postmaster and
every backend) for 15 s: how long /healthz and a login take before, during and after. Starts
its own throwaway PostgreSQL (as the user scribora-test when run as root) on loopback.

Usage: frozen_database.py path/to/scribora-service
"""
import glob, json, os, shutil, signal, socket, subprocess, sys, tempfile, threading, time

from benchservice import LOGIN, KEY

USER = "scribora-test"


def as_pg(args):
    return (["runuser", "-u", USER, "--"] + args) if os.geteuid() == 0 else args


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def get(port, path, body=None, timeout=30):
    """One request on a fresh connection: (status, JSON body, milliseconds)."""
    t0 = time.perf_counter()
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    if body is None:
        s.sendall(f"GET {path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n".encode())
    else:
        s.sendall(f"POST {path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                  f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n\r\n"
                  .encode() + body)
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    s.close()
    head, _, payload = data.partition(b"\r\n\r\n")
    return int(head[9:12] or 0), payload, (time.perf_counter() - t0) * 1000


def login(port):
    body = json.dumps({"Method": "Login", "AppKey": KEY,
                       "Params": {"Uid": "bench", "Pwd": "bench"}}).encode()
    status, payload, ms = get(port, LOGIN, body)
    return json.loads(payload).get("ExceptionMessage", ""), ms


def children(pid):
    out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout
    return [int(p) for p in out.split()]


def main():
    binary = sys.argv[1]
    bindir = sorted(glob.glob("/usr/lib/postgresql/*/bin"))[-1]
    work = tempfile.mkdtemp(prefix="scribora-frozen-")
    os.chmod(work, 0o755)
    if os.geteuid() == 0:
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell",
                        "/usr/sbin/nologin", USER], stderr=subprocess.DEVNULL)
        shutil.chown(work, USER)
    pgdata, pgport = os.path.join(work, "pg"), free_port()
    subprocess.run(as_pg([f"{bindir}/initdb", "-D", pgdata, "-U", "postgres", "--auth=trust",
                          "--no-sync", "-E", "UTF8", "--locale=C"]), check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(as_pg([f"{bindir}/pg_ctl", "-D", pgdata, "-l", f"{work}/pg.log", "-o",
                          f"-p {pgport} -k {work} -c listen_addresses=127.0.0.1", "-w",
                          "start"]), check=True, stdout=subprocess.DEVNULL)
    postmaster = int(open(f"{pgdata}/postmaster.pid").readline())
    service = None
    try:
        subprocess.run(as_pg([f"{bindir}/createdb", "-h", "127.0.0.1", "-p", str(pgport), "-U",
                              "postgres", "bench"]), check=True)
        url_file = os.path.join(work, "database.url")
        with open(url_file, "w") as f:
            f.write(f"postgresql://postgres@127.0.0.1:{pgport}/bench\n")
        data = os.path.join(work, "data")
        env = dict(os.environ, SCRIBORA_SERVICE_FAST_HASH="1")
        subprocess.run([binary, "user", "add", "bench", "--data", data, "--database-file",
                        url_file, "--name", "bench", "--menus", "ManuScriptGen",
                        "--password-stdin"], input=b"bench\n", env=env, check=True,
                       stdout=subprocess.DEVNULL)
        service = subprocess.Popen([binary, "serve", "--data", data, "--database-file", url_file,
                                    "--listen", "127.0.0.1:0"], env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True)
        port = int(service.stdout.readline().split("listening on http://127.0.0.1:")[1]
                   .split("/")[0])
        print("before:", login(port)[0] or "login ok")

        times, logins, states, stop = [], [], set(), threading.Event()

        def probe():
            while not stop.is_set():
                status, payload, ms = get(port, "/healthz")
                times.append(ms)
                states.add(json.loads(payload).get("database"))
                time.sleep(0.01)

        prober = threading.Thread(target=probe)
        prober.start()
        os.kill(postmaster, signal.SIGSTOP)
        for child in children(postmaster):
            os.kill(child, signal.SIGSTOP)
        started = time.time()
        while time.time() - started < 15:
            logins.append(login(port))
            time.sleep(0.5)
        for child in children(postmaster):
            os.kill(child, signal.SIGCONT)
        os.kill(postmaster, signal.SIGCONT)
        thawed = time.time()
        while login(port)[0]:
            time.sleep(0.1)
        back = time.time() - thawed
        stop.set()
        prober.join()
        t = sorted(times)
        print(f"PostgreSQL frozen 15 s: /healthz p99 {t[int(len(t) * 0.99)]:.1f} ms, max "
              f"{t[-1]:.1f} ms over {len(t)} probes; database seen as {sorted(map(str, states))}")
        ms = sorted(m for _, m in logins)
        answers = {a: [x for x, _ in logins].count(a) for a, _ in logins}
        print(f"  {len(logins)} logins meanwhile: {answers}; slowest {ms[-1]:.0f} ms, "
              f"median {ms[len(ms) // 2]:.0f} ms")
        print(f"  logins work again {back:.1f} s after the database resumes")
    finally:
        if service:
            service.terminate()
            service.wait(15)
        for pid in [postmaster] + children(postmaster):
            try:
                os.kill(pid, signal.SIGCONT)
            except ProcessLookupError:
                pass
        subprocess.run(as_pg([f"{bindir}/pg_ctl", "-D", pgdata, "-m", "immediate", "stop"]),
                       stdout=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
