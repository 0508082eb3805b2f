#!/usr/bin/env bash
# scribora-slice over 5 and over 85 pages of 300 dpi scans, then over PDFs of 5 and 100 such
# pages read page by page: its time and peak memory, which must not grow with the number of
# pages. The synthetic pages and PDFs are made once and kept.
set -euo pipefail
bin=${1:?usage: stream_rss.sh BIN_DIR [PAGES_DIR]}
pages=${2:-${TMPDIR:-/tmp}/scribora-slice-bench-pages}
"$bin/bench_slice" --make-pages "$pages" 85
"$bin/bench_slice" --make-pdf "$pages" 5
"$bin/bench_slice" --make-pdf "$pages" 100
# KIND N: "jpg 5" cuts the first 5 JPEG scans, "pdf 100" the PDF of 100 pages.
run() {
    out=$(mktemp -d)
    python3 - "$bin/scribora-slice" "$pages" "$out" "$1" "$2" <<'PY'
import glob, os, resource, subprocess, sys, time
slicer, pages, out, kind, n = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
if kind == "pdf":
    layout, scans = pages + "/layout-tall.json", [f"{pages}/scans-{n}.pdf"]
    what = f"PDF of {n} pages ({os.path.getsize(scans[0]) / 2**20:.0f} MiB)"
else:
    layout, scans = pages + "/layout.json", sorted(glob.glob(pages + "/scan-*.jpg"))[:n]
    what = f"{n} JPEG pages"
start = time.monotonic()
run = subprocess.run([slicer, "--layout", layout, "--out", out] + scans,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
seconds = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print(f"{what}: exit {run.returncode}, {seconds:6.1f} s ({seconds / n:.2f} s a page), "
      f"peak RSS {peak:.0f} MiB")
PY
    rm -rf "$out"
}
run jpg 5
run jpg 85
run pdf 5
run pdf 100
