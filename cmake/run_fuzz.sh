#!/usr/bin/env bash
# Runs one libFuzzer target for a few seconds over its seed corpus, and checks
# that the program behind the target's name (fuzz_<target>) ran that target.
# usage: run_fuzz.sh <fuzzer> <work-corpus-dir> <seed-corpus-dir> <seconds>
set -euo pipefail
fuzzer=$1 work=$2 seeds=$3 secs=$4
name=$(basename "$fuzzer")
name=${name#fuzz_}
mkdir -p "$work"
dirs=("$work")
[ -d "$seeds" ] && dirs+=("$seeds")
log=$work.log
status=0
"$fuzzer" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "${dirs[@]}" \
  >"$log" 2>&1 || status=$?
cat "$log"
[ "$status" -eq 0 ] || exit "$status"
if ! grep -qx "fuzz target: $name" "$log"; then
  echo "run_fuzz.sh: $fuzzer did not run the target $name" >&2
  exit 1
fi
