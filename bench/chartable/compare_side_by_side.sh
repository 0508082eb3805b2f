#!/usr/bin/env bash
# Times `scribora-chartable compare` against a Python set-based comparison and a
# `sort -u | comm` pipeline, in the same run, on the same two overlapping tables of 100,000
# characters (one character per line, Extension B included), and prints the ratios.
# Usage: compare_side_by_side.sh path/to/scribora-chartable [rounds]
set -euo pipefail
cli=${1:?usage: $0 path/to/scribora-chartable [rounds]}
rounds=${2:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import random, sys
pool = [*range(0x4E00, 0xA000), *range(0x3400, 0x4DC0), *range(0x20000, 0x2A6E0)]
span = 55000
for which, first in ((1, 0), (2, len(pool) - span)):
    rnd = random.Random(which)
    chars = [chr(pool[first + rnd.randrange(span)]) for _ in range(100000)]
    with open(f"{sys.argv[1]}/table{which}.txt", "w", encoding="utf-8", newline="") as f:
        f.write("\n".join(chars) + "\n")
PY

cat > "$work/compare.py" <<'PY'
import sys
BREAKS = set("\r\n\x85\u2028\u2029")
def load(path):
    with open(path, encoding="utf-8-sig") as f:
        return [c for c in f.read() if c not in BREAKS]
a, b = load(sys.argv[1]), load(sys.argv[2])
sa, sb = set(a), set(b)
only1, only2, both = sa - sb, sb - sa, sa & sb
either = [*only1, *only2, *both]
print(f"1: {len(a)}\n2: {len(b)}\n1 - 2: {len(only1)}\n2 - 1: {len(only2)}\n"
      f"1 & 2: {len(both)}\n1 ^ 2: {len(either)}")
PY

cat > "$work/sortcomm.sh" <<'SH'
set -e
export LC_ALL=C
cd "$1"
sort -u table1.txt > s1; sort -u table2.txt > s2
comm -23 s1 s2 > only1; comm -13 s1 s2 > only2; comm -12 s1 s2 > both
cat only1 only2 both > either
wc -l table1.txt table2.txt only1 only2 both either
SH

t1="$work/table1.txt" t2="$work/table2.txt"
echo "command line:"; "$cli" compare "$t1" "$t2"
echo "python:"; python3 "$work/compare.py" "$t1" "$t2"
echo "sort | comm:"; bash "$work/sortcomm.sh" "$work" | grep -v total

python3 - "$rounds" "$cli" "$work" <<'PY'
import statistics, subprocess, sys, time
rounds, cli, work = int(sys.argv[1]), sys.argv[2], sys.argv[3]
t1, t2 = f"{work}/table1.txt", f"{work}/table2.txt"
commands = {
    "scribora-chartable": [cli, "compare", t1, t2],
    "python sets": ["python3", f"{work}/compare.py", t1, t2],
    "sort -u | comm": ["bash", f"{work}/sortcomm.sh", work],
}
times = {name: [] for name in commands}
for _ in range(rounds):  # interleaved, so that machine load hits every command alike
    for name, cmd in commands.items():
        start = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        times[name].append(time.perf_counter() - start)
ours = statistics.median(times["scribora-chartable"])
print(f"\nmedian of {rounds} interleaved runs, end to end:")
for name, ts in times.items():
    m = statistics.median(ts)
    print(f"  {name:20s} {m * 1000:8.1f} ms  (min {min(ts) * 1000:.1f})  ratio {m / ours:5.1f}x")
PY
