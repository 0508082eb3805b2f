#!/usr/bin/env python3
"""Template PDFs streamed from a real service: the template of every CJK Unified Ideograph
(about 1,200 A4 pages) with the service's memory sampled while it is downloaded, and the GB2312
template with every character written twice (about 170 pages). The PDF is made page by page as
the client takes it, so the service's memory must not grow with the number of pages.

Usage: pdf_stream.py path/to/scribora-service
"""
import os, socket, sys, threading, time

from benchservice import TEMPLATES, call, running_service, new_template_params
from on_demand import BLOCKS


def rss_kib(pid):
    """Resident KiB of pid: all of it, and what is its own memory rather than mapped files
    (the fonts that the PDF's glyphs are read from count among those)."""
    fields = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name in ("VmRSS", "RssAnon"):
                fields[name] = int(value.split()[0])
    return fields["VmRSS"], fields["RssAnon"]


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class RssSampler(threading.Thread):
    """The peak resident sizes of pid, sampled every 20 ms until stopped."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.running = pid, True
        self.peak = rss_kib(pid)

    def run(self):
        while self.running:
            now = rss_kib(self.pid)
            self.peak = tuple(max(a, b) for a, b in zip(self.peak, now))
            time.sleep(0.02)

    def stop(self):
        self.running = False
        self.join()
        return self.peak


def download_pdf(port, path, cookie):
    """Reads the chunked answer as it comes, keeping nothing but its length, its first bytes and
    whether it ended properly. Returns (bytes of PDF, seconds to the first byte, seconds)."""
    s = socket.create_connection(("127.0.0.1", port), timeout=600)
    t0 = time.perf_counter()
    s.sendall(f"GET {path} HTTP/1.1\r\nHost: x\r\nCookie: {cookie}\r\n"
              f"Connection: close\r\n\r\n".encode())
    buffer, first_byte = b"", None
    while b"\r\n\r\n" not in buffer:
        buffer += s.recv(65536)
    head, _, buffer = buffer.partition(b"\r\n\r\n")
    assert head.startswith(b"HTTP/1.1 200") and b"Transfer-Encoding: chunked" in head, head
    total, start, ended = 0, b"", False
    while not ended:
        while b"\r\n" not in buffer:
            buffer += s.recv(65536)
        size_line, _, buffer = buffer.partition(b"\r\n")
        size = int(size_line, 16)
        while len(buffer) < size + 2:
            more = s.recv(1 << 20)
            assert more, "the answer broke off"
            buffer += more
        if size and first_byte is None:
            first_byte = time.perf_counter() - t0
        start = start or buffer[:8]
        total += size
        buffer = buffer[size + 2:]
        ended = size == 0
    s.close()
    assert start.startswith(b"%PDF-"), start
    return total, first_byte, time.perf_counter() - t0


def template_path(port, cookie, title, text, **changes):
    params = new_template_params(port, cookie, title, text, **changes)
    params["Title"] = title
    _, made = call(port, TEMPLATES, "GetTemplateItem", params, cookie)
    assert not made.get("Exception"), made
    url = made["TemplateUrl"]
    return url[url.index("/", len("http://")):], made


def main():
    with running_service(sys.argv[1], fast_hash=True) as (proc, port, cookie):
        # The first PDF copies the hint font out of the database and tells fontconfig of it:
        # a small template does that before anything is measured.
        warm, _ = template_path(port, cookie, "预热", "永字八法")
        download_pdf(port, warm + "template.pdf", cookie)

        text = "".join(chr(c) for a, b in BLOCKS for c in range(a, b + 1))
        path, made = template_path(port, cookie, "中日韩统一表意文字", text, WriteCount=1)
        before, cpu = rss_kib(proc.pid), cpu_seconds(proc.pid)
        sampler = RssSampler(proc.pid)
        sampler.start()
        size, first, seconds = download_pdf(port, path + "template.pdf", cookie)
        peak = sampler.stop()
        cpu = cpu_seconds(proc.pid) - cpu
        pages = -(-len(text) // 80)
        print(f"every CJK ideograph, {len(text):,} characters, {pages:,} A4 pages:"
              f" {size / 2**20:.1f} MiB in {seconds:.1f} s ({cpu:.1f} s of the service's CPU),"
              f" first byte after {first * 1000:.0f} ms")
        print(f"  service RSS {before[0] // 1024} -> peak {peak[0] // 1024} MiB, growth"
              f" {(peak[0] - before[0]) // 1024} MiB; of it its own memory (not mapped font"
              f" files): {before[1] // 1024} -> {peak[1] // 1024} MiB, growth"
              f" {(peak[1] - before[1]) // 1024} MiB")

        gb = "".join(bytes([r, c]).decode("gb2312") for r in range(0xB0, 0xF8)
                     for c in range(0xA1, 0xFF) if not (r == 0xD7 and c >= 0xFA))
        path, _ = template_path(port, cookie, "GB2312 两遍", gb, WriteCount=2)
        runs, cpus = [], []
        for _ in range(3):
            cpu = cpu_seconds(proc.pid)
            size, first, seconds = download_pdf(port, path + "template.pdf", cookie)
            runs.append(seconds)
            cpus.append(cpu_seconds(proc.pid) - cpu)
        pages = -(-len(gb) * 2 // 80)
        print(f"GB2312, {len(gb):,} characters written twice, {pages} A4 pages:"
              f" {size / 2**20:.1f} MiB, median of 3: {sorted(runs)[1]:.1f} s"
              f" ({sorted(cpus)[1]:.1f} s of the service's CPU)")


if __name__ == "__main__":
    main()
