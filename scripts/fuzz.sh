#!/usr/bin/env bash
# Runs the fuzz targets of the mod metadata reader at length (the test run gives each 10 s):
#   scripts/fuzz.sh [seconds per target, default 300] [target ...]
# Targets: lenient_json toml mod_bytes version_range (all by default). New inputs that reach
# new code are kept in the fuzz build folder under work/<target>; crashing inputs land in its
# work/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(lenient_json toml mod_bytes version_range)
bash scripts/build.sh tavro_fuzz
work=build/fuzz/work
mkdir -p "$work/artifacts"
for t in "${targets[@]}"; do
  echo "== $t ($seconds s)"
  mkdir -p "$work/$t"
  "build/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/$t" "tests/fuzz/corpus/$t"
done
