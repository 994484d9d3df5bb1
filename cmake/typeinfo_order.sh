#!/bin/sh
# usage: typeinfo_order.sh NM OUTPUT OBJECT-OR-ARCHIVE...
# Writes the names of the type-information objects the inputs define, one a
# line, for the linker's symbol ordering: placed together, the pointers that
# the dynamic loader must fill in at start-up (every such object points into
# the C++ runtime library) share a few pages instead of dirtying one page in
# ten of the program's read-only data.
nm=$1
out=$2
shift 2
"$nm" --defined-only "$@" 2>/dev/null | awk '$3 ~ /^_ZTI/ { print $3 }' | sort -u >"$out.tmp" &&
  mv "$out.tmp" "$out"
