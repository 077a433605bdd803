#!/usr/bin/env bash
# The dynamic symbol table of libkep_stress.so must hold exactly the functions that the header
# declares: none missing, nothing of the engine or the C++ runtime besides.
#   check_exports.sh LIBRARY HEADER
set -euo pipefail
lib="$1" header="$2"

declared="$(grep -oE '\bkep_[a-z_]+\(' "$header" | tr -d '(' | sort -u)"
exported="$(nm -D --defined-only --format=posix "$lib" | cut -d' ' -f1 | sort -u)"
if [ -z "$declared" ]; then
  echo "FAIL: no kep_ function found in $header"
  exit 1
fi
if [ "$declared" != "$exported" ]; then
  echo "FAIL: the exports of $lib differ from the functions of $header (< header, > library):"
  diff <(echo "$declared") <(echo "$exported") | grep '^[<>]' | c++filt
  exit 1
fi
echo "OK: $lib exports the $(wc -l <<<"$declared") functions of $(basename "$header")"
