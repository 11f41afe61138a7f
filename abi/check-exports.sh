#!/usr/bin/env bash
# Checks the dynamic symbols of the shared library against its objects: it
# must export, each at a version of abi/zorfoundation.map (ZORFOUNDATION_1.0
# or a later node), exactly the definitions that
# have default visibility (what the public headers declare), leaving out the
# standard library's template instances. A public symbol that
# abi/zorfoundation.map fails to list would otherwise vanish unnoticed: the
# tests link the internal static library.
#
#   abi/check-exports.sh libzorfoundation.so libzorfoundation_internal.a
set -euo pipefail
shared=$1 archive=$2
versions='ZORFOUNDATION_1\.[0-9]+'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Default-visibility definitions of the objects, minus the names reserved to
# the compiler (sanitizer instrumentation adds some) and the instances of the
# standard library's templates, by their mangled names: functions and data of
# std and __gnu_cxx, and the typeinfo, vtables, guard variables and static
# locals of theirs.
readelf -sW "$archive" |
  awk '($5 == "GLOBAL" || $5 == "WEAK" || $5 == "UNIQUE") && $6 == "DEFAULT" && $7 != "UND" { print $8 }' |
  grep -Ev '^(__|_Z(T[ISV]|GVZ|Z)?N?K?(St|9__gnu_cxx))' | sort -u >"$work/public"

nm -D --defined-only "$shared" | awk '{ print $3 }' | grep -Evx "$versions" >"$work/dynamic"
status=0
if grep -Ev "@@$versions\$" "$work/dynamic" >"$work/unversioned"; then
  echo "exported without a version of the map:"; c++filt <"$work/unversioned"; status=1
fi
sed -E "s/@@$versions\$//" "$work/dynamic" | sort >"$work/exported"
if comm -23 "$work/public" "$work/exported" | grep . >"$work/hidden"; then
  echo "public but not exported (add its namespace to abi/zorfoundation.map):"
  c++filt <"$work/hidden"; status=1
fi
if comm -13 "$work/public" "$work/exported" | grep . >"$work/extra"; then
  echo "exported but not public:"; c++filt <"$work/extra"; status=1
fi
[ "$status" = 0 ] && echo "$(wc -l <"$work/exported") symbols exported, all public, all versioned"
exit "$status"
