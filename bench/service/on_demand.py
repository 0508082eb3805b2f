#!/usr/bin/env python3
"""A template of every CJK Unified Ideograph (97,000+ characters, about 1,200 A4 pages): how long
GetTemplateItem takes, and how long the first page takes to arrive after it. Pages are rendered
when asked for, so neither grows with the number of pages.

Usage: on_demand.py path/to/scribora-service [runs]
"""
import json, statistics, sys, time

from benchservice import TEMPLATES, call, new_template_params, request, running_service

# The blocks of CJK Unified Ideographs, up to Extension I.
BLOCKS = [(0x4E00, 0x9FFF), (0x3400, 0x4DBF), (0x20000, 0x2A6DF), (0x2A700, 0x2B739),
          (0x2B740, 0x2B81D), (0x2B820, 0x2CEA1), (0x2CEB0, 0x2EBE0), (0x2EBF0, 0x2EE5D),
          (0x30000, 0x3134A), (0x31350, 0x323AF)]


def main():
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with running_service(sys.argv[1], fast_hash=True) as (_, port, cookie):
        text = "".join(chr(c) for a, b in BLOCKS for c in range(a, b + 1))
        params = new_template_params(port, cookie, "中日韩统一表意文字", text, WriteCount=1)
        generation, first_page, pages = [], [], 0
        for i in range(runs):
            params["Title"] = f"全部汉字 {i}"
            t0 = time.perf_counter()
            _, made = call(port, TEMPLATES, "GetTemplateItem", params, cookie)
            t1 = time.perf_counter()
            assert not made.get("Exception"), made
            url = made["TemplateUrl"]
            path = url[url.index("/", len("http://")):]
            head, svg = request(port, "GET", path + "pages/1.svg")
            t2 = time.perf_counter()
            assert head.startswith("HTTP/1.1 200") and b"<svg" in svg, head
            generation.append((t1 - t0) * 1000)
            first_page.append((t2 - t1) * 1000)
            _, layout = request(port, "GET", path + "layout.json")
            pages = json.loads(layout)["pageCount"]
        print(f"{len(text):,} characters, {pages:,} pages; median of {runs} runs:")
        print(f"  GetTemplateItem: {statistics.median(generation):.0f} ms (goal: <= 500 ms)")
        print(f"  first page served after it: {statistics.median(first_page):.1f} ms"
              f" (goal: <= 50 ms)")


if __name__ == "__main__":
    main()
