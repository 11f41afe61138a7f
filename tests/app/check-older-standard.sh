#!/usr/bin/env bash
# A program built for C++17 against every public header is stopped by one
# error, which says that zorfoundation needs C++20.
#   check-older-standard.sh COMPILER INCLUDE_DIR GENERATED_INCLUDE_DIR
set -uo pipefail
compiler=$1 include=$2 generated=$3
output=$(printf '#include <zorfoundation.h>\nint main() { return 0; }\n' |
  "$compiler" -std=c++17 -fsyntax-only -I"$include" -I"$generated" -x c++ - 2>&1)
errors=$(grep -c 'error:' <<<"$output")
if [ "$errors" = 1 ] && grep -q 'zorfoundation needs C++20' <<<"$output"; then
  echo "one error: $(grep 'error:' <<<"$output")"
  exit 0
fi
echo "expected one error saying that C++20 is needed, got $errors:"
echo "$output" | head -n 20
exit 1
