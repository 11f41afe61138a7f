#!/usr/bin/env bash
# Writes abi/SONAME.abi (today abi/libzorfoundation.so.1.abi), the ABI that
# abi/check-abi.sh compares every build with, from the default preset's build
# (GCC, RelWithDebInfo: abidw reads its debug information). Run it on the
# release commit; the README's "ABI baseline" says when.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target zorfoundation >/dev/null
library=$(readlink -f build/default/libzorfoundation.so)
soname=$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')
abidw --headers-dir include --headers-dir build/default/include --drop-private-types \
  --no-corpus-path --no-comp-dir-path --short-locs --out-file "abi/$soname.abi" "$library"
echo "wrote abi/$soname.abi"
