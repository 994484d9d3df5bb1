#!/usr/bin/env bash
# Runs one libFuzzer target for a few seconds over its seed corpus.
# usage: run_fuzz.sh <fuzzer> <work-corpus-dir> <seed-corpus-dir> <seconds>
set -euo pipefail
fuzzer=$1 work=$2 seeds=$3 secs=$4
mkdir -p "$work"
dirs=("$work")
[ -d "$seeds" ] && dirs+=("$seeds")
exec "$fuzzer" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "${dirs[@]}"
