#!/usr/bin/env bash
# Runs the whole-process benchmarks and prints their figures (recorded in docs/BENCHMARKS.md):
# start-to-ping time and idle memory, GET /api/state under wrk against a minimal cpp-httplib
# server in the same run, and the memory growth of a 1 GiB multipart upload. Downloads over an
# emulated link with a round trip and a rate (network namespaces, run as root) are
# bench/network.sh's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
for tool in wrk aria2c; do
  command -v $tool >/dev/null || { export DEBIAN_FRONTEND=noninteractive; apt-get install -y -qq "${tool%c}" >/dev/null; }
done
bash scripts/build.sh tavro-launcher tavro_bench tavro_micro_bench tavro_fake_game

bench=build/bench/tavro_bench
data=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$data"' EXIT

echo "== micro-benchmarks (with BM_FixerDryRunCheck: a dry-run check of 300 mods against BM_ReadModMeta)"
build/bench/tavro_micro_bench

echo "== start-up"
$bench startup build/tavro-launcher "$data/startup"

echo "== pings while 1,000 connections that never send a byte are held open"
$bench idle build/tavro-launcher "$data/idle" 1000

echo "== GET /api/state under wrk (10 connections, keep-alive, 2 threads, 10 s)"
mkdir -p "$data/load"
echo '{"token":"0123456789abcdef0123456789abcdef","port":47391}' > "$data/load/settings.json"
TAVRO_DATA="$data/load" TAVRO_NO_WINDOW=1 build/tavro-launcher 2>/dev/null &
$bench hello 47392 &
sleep 1
echo "-- tavro /api/state"
wrk -t2 -c10 -d10s --latency -H 'X-Token: 0123456789abcdef0123456789abcdef' http://127.0.0.1:47391/api/state
echo "-- minimal cpp-httplib hello"
wrk -t2 -c10 -d10s --latency http://127.0.0.1:47392/

echo "== launch of an installed version (4,000 assets, 30 libraries) up to the game's start"
java_home=$(dirname "$(dirname "$(readlink -f "$(command -v java)")")")
$bench launch "$data/launch" "$java_home" build/tests/java/tavro_fake_game.jar

echo "== a server's console: \"Done (\" to running in /api/state, 500,000 lines read meanwhile"
bash scripts/build.sh tavro_server_bench tavro_fake_server
build/bench/tavro_server_bench "$data/console" "$java_home" build/tests/java/tavro_fake_server.jar 500000 2>/dev/null

echo "== opening a running server to the internet through a fake router; a silent router"
bash scripts/build.sh tavro_internet_bench tavro_fake_server
build/bench/tavro_internet_bench "$data/internet" "$java_home" build/tests/java/tavro_fake_server.jar 2>/dev/null
echo "== a 1 GiB world backup next to zip -1 -r, and the console during a live backup"
bash scripts/build.sh tavro_backup_bench tavro_fake_server
build/bench/tavro_backup_bench "$data/backup" "$java_home" build/tests/java/tavro_fake_server.jar 1024 2>/dev/null
rm -rf "$data/backup"

echo "== 1 GiB multipart upload"
$bench upload 1024

echo "== 4000 small files from a loopback server: downloadAll vs aria2c -j 12"
$bench gen "$data/files" 4000
$bench serve "$data/files" 47393 &
sleep 0.5
$bench download "$data/files.list" http://127.0.0.1:47393 "$data/ours"
awk '{print "http://127.0.0.1:47393/" $1 "\n  checksum=sha-1=" $2 "\n  out=" $1}' "$data/files.list" > "$data/aria2.list"
start=$(date +%s.%N)
aria2c -q -j 12 -x 1 --file-allocation=none --allow-overwrite=true -d "$data/aria2" -i "$data/aria2.list"
echo "aria2c_seconds $(echo "$(date +%s.%N) - $start" | bc)"
for i in 1 2 3; do
  start=$(date +%s.%N)
  (cd "$data/files" && awk '{print $1}' ../files.list | xargs sha1sum >/dev/null)
  echo "sha1sum_ms $(echo "($(date +%s.%N) - $start) * 1000" | bc)"
done
echo "bytes $(du -sb "$data/files" | cut -f1)"

echo "== first load of the web client on loopback (cold browser cache) to the first rendered page"
node bench/web_load.mjs build/tavro-launcher 21
