#!/usr/bin/env bash
# Runs every benchmark and prints its figures: start-up, the character-table rules and window,
# the generator window, the command line side by side with Python and sort | comm, and the
# reference service.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SCRIBORA_BUILD_DIR:-$root/build}
"$root/tools/deps.sh"
# The side-by-side scripts need these as well.
for p in wrk curl python3; do
    command -v "$p" >/dev/null || { DEBIAN_FRONTEND=noninteractive apt-get install -y "$p"; }
done
"$root/tools/build.sh" -DSCRIBORA_BUILD_BENCH=ON
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
bin="$build/bin"
echo "== start-up to the login window (goal: < 1 s)"
"$bin/bench_startup"
echo "== character-table rules, 100,000 characters (goal: comparison <= 10 ms)"
"$bin/bench_chartable"
echo "== tools window, two 100,000-character tables (goal: all six tabs filled < 1 s)"
"$bin/bench_textmanagerwindow"
echo "== generator window against the local service (goals: open to lists filled <= 300 ms,"
echo "   form round trip <= 1 ms, click on 生成 to page loaded <= 1.5 s; the PDF of GB2312 written"
echo "   twice, 170 pages: the service's download >= 5x faster than the web view's printing)"
"$bin/bench_manuscriptgen"
echo "== command line side by side (goals: >= 10x Python sets, >= 8x sort -u | comm)"
"$root/bench/chartable/compare_side_by_side.sh" "$bin/scribora-chartable"
echo "== reference service (goals: GB2312 template < 300 ms, one page SVG < 20 ms; its 85 pages"
echo "   as one PDF, without the network)"
"$bin/bench_service"
echo "== GetTemplateFontList over 8 loopback connections (goal: >= 10,000 calls/s)"
"$root/bench/service/fontlist_wrk.sh" "$bin/scribora-service" 10
echo "== the service under attack (goals: /healthz p99 <= 50 ms throughout; RSS growth"
echo "   <= 64 MiB for each of the first loads, <= 256 MiB for 150 x 16 MB bodies and 10 stalled"
echo "   layout.json downloads)"
python3 "$root/bench/service/under_attack.py" "$bin/scribora-service"
echo "== PostgreSQL frozen for 15 s (goal: /healthz and logins answer at once, never a wrong"
echo "   password)"
python3 "$root/bench/service/frozen_database.py" "$bin/scribora-service"
echo "== a Noto CJK font downloaded whole, read from the database"
python3 "$root/bench/service/font_download.py" "$bin/scribora-service"
echo "== a template of every CJK Unified Ideograph (goals: GetTemplateItem <= 500 ms, first page"
echo "   <= 50 ms)"
python3 "$root/bench/service/on_demand.py" "$bin/scribora-service"
echo "== template PDFs made page by page as the client takes them: every CJK ideograph (about"
echo "   1,200 pages) with the service's memory sampled, and GB2312 written twice (about 170 pages;"
echo "   printing the viewer in the app's browser took 32 s for 157 pages)"
python3 "$root/bench/service/pdf_stream.py" "$bin/scribora-service"
echo "== GetTemplateFontList over 16 connections: nginx and two instances on PostgreSQL, against"
echo "   one instance on SQLite"
INSTANCES=2 CONNECTIONS=16 "$root/bench/service/fontlist_wrk.sh" "$bin/scribora-service" 10 postgresql
CONNECTIONS=16 "$root/bench/service/fontlist_wrk.sh" "$bin/scribora-service" 10 sqlite
echo "== scan slicer (goals: one A4 page at 300 dpi <= 1 s; 85 pages in the memory of 5)"
"$bin/bench_slice"
"$root/bench/slice/stream_rss.sh" "$bin"
echo "== draft font, GB2312 (goals: UFO written in about 1 s; fontmake <= 70 s)"
"$bin/bench_font_build"
