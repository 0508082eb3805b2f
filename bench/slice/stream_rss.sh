#!/usr/bin/env bash
# scribora-slice over 5 and over 85 pages of 300 dpi scans: its time and peak memory, which
# must not grow with the number of pages. The synthetic pages are made once and kept.
set -euo pipefail
bin=${1:?usage: stream_rss.sh BIN_DIR [PAGES_DIR]}
pages=${2:-${TMPDIR:-/tmp}/scribora-slice-bench-pages}
"$bin/bench_slice" --make-pages "$pages" 85
for n in 5 85; do
    out=$(mktemp -d)
    python3 - "$bin/scribora-slice" "$pages" "$out" "$n" <<'PY'
import glob, resource, subprocess, sys, time
slicer, pages, out, n = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
scans = sorted(glob.glob(pages + "/scan-*.jpg"))[:n]
start = time.monotonic()
run = subprocess.run([slicer, "--layout", pages + "/layout.json", "--out", out] + scans,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
seconds = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print(f"{n:3d} pages: exit {run.returncode}, {seconds:6.1f} s ({seconds / n:.2f} s a page), "
      f"peak RSS {peak:.0f} MiB")
PY
    rm -rf "$out"
done
