#!/usr/bin/env python3
"""The seeded Noto Sans CJK file (about 20 MB), downloaded whole from the service, which reads it
from its database a piece at a time: the time to the first byte and to the last, and the rate.

Usage: font_download.py path/to/scribora-service [runs]
"""
import socket, statistics, sys, time

from benchservice import TEMPLATES, call, running_service


def download(port, path, cookie):
    """(ms to the first byte, ms to the last, bytes of the body)."""
    s = socket.create_connection(("127.0.0.1", port), timeout=60)
    t0 = time.perf_counter()
    s.sendall(f"GET {path} HTTP/1.1\r\nHost: x\r\nCookie: {cookie}\r\nConnection: close\r\n\r\n"
              .encode())
    first, chunks = None, []
    while True:
        chunk = s.recv(1 << 20)
        if not chunk:
            break
        if first is None:
            first = time.perf_counter()
        chunks.append(chunk)
    last = time.perf_counter()
    s.close()
    head, _, body = b"".join(chunks).partition(b"\r\n\r\n")
    assert head.startswith(b"HTTP/1.1 200"), head[:80]
    return (first - t0) * 1000, (last - t0) * 1000, len(body)


def main():
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    with running_service(sys.argv[1], fast_hash=True) as (_, port, cookie):
        _, fonts = call(port, TEMPLATES, "GetTemplateFontList", {}, cookie)
        if not fonts:
            print("  no Noto CJK font installed; nothing to measure")
            return
        # The viewer's font is served under the template's link; a session reaches /fonts/ too.
        path = "/fonts/NotoSansCJK-Regular.ttc"
        results = [download(port, path, cookie) for _ in range(runs)]
        size = results[0][2]
        first = statistics.median(r[0] for r in results)
        whole = statistics.median(r[1] for r in results)
        print(f"  {size / 1e6:.1f} MB font, median of {runs} downloads: first byte {first:.1f} ms,"
              f" whole file {whole:.0f} ms ({size / 1e6 / (whole / 1000):.0f} MB/s)")


if __name__ == "__main__":
    main()
