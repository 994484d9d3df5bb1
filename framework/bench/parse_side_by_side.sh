#!/usr/bin/env bash
# Side by side, in one run: a one-shot parse in a fresh process (qzdescribe
# --files on a generated description, less the same on an empty file) and the
# peak memory of parsing a large generated description, for two builds of
# qzdescribe (for example the previous commit's and this one's).
# usage: parse_side_by_side.sh OLD_QZDESCRIBE NEW_QZDESCRIBE [LARGE_MB] [ROUNDS]
set -euo pipefail
old=$1 new=$2 large=${3:-100} rounds=${4:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_description.py" 3 "$work/d3.dqd"
python3 "$here/make_description.py" 0.4 "$work/d04.dqd"
python3 "$here/make_description.py" "$large" "$work/large.dqd"
: > "$work/empty.dqd"

# CPU seconds (user + system) and peak resident KiB of one run.
run() { /usr/bin/time -f "%U %S %M" "$1" --files "$2" 2>&1 >/dev/null | tail -1; }

for file in d04 d3; do
  for build in old new; do
    exe=${!build}
    total=0 base=0
    for _ in $(seq "$rounds"); do
      read -r u s _ < <(run "$exe" "$work/$file.dqd")
      total=$(awk "BEGIN{print $total + $u + $s}")
      read -r u s _ < <(run "$exe" "$work/empty.dqd")
      base=$(awk "BEGIN{print $base + $u + $s}")
    done
    echo "$build $file.dqd ($(stat -c %s "$work/$file.dqd") bytes): one-shot parse $(awk "BEGIN{printf \"%.3f\", ($total - $base) / $rounds}") s CPU (mean of $rounds)"
  done
done
size=$(stat -c %s "$work/large.dqd")
for build in old new; do
  read -r u s kb < <(run "${!build}" "$work/large.dqd")
  echo "$build large.dqd ($size bytes): peak $((kb / 1024)) MiB = $(awk "BEGIN{printf \"%.2f\", $kb * 1024 / $size}") x the file, $(awk "BEGIN{print $u + $s}") s CPU"
done
