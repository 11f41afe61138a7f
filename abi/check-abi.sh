#!/usr/bin/env bash
# Compares a build of the shared library with the ABI baseline of its SONAME
# (abi/libzorfoundation.so.1.abi): a public function, variable or type that
# was removed or changed fails, an added symbol passes. Types that no public
# header defines are left out on both sides.
#
#   abi/check-abi.sh [BUILD_DIR]     (default build/default: GCC with debug info)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
library=$(readlink -f "$build/libzorfoundation.so")
soname=$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')
abidiff --fail-no-debug-info --drop-private-types --no-added-syms \
  --headers-dir2 include --headers-dir2 "$build/include" \
  "abi/$soname.abi" "$library"
echo "ABI of $soname: compatible with abi/$soname.abi"
