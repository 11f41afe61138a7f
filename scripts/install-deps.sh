#!/usr/bin/env bash
# Installs, from Debian's packages, what building and testing zorfoundation
# needs. Packages already present are left alone; as a user other than
# root it asks sudo for the install.
set -euo pipefail

packages=(
  cmake g++ make pkg-config git
  clang libclang-rt-14-dev          # fuzz preset (libFuzzer) and sanitizers
  libpugixml-dev                    # property-list files
  libcli11-dev nlohmann-json3-dev   # zor: command line and JSON output
  libgtest-dev libgmock-dev         # tests
  libbenchmark-dev                  # benchmarks
  python3                           # readers used by tests (wave, plistlib)
  libplist-utils                    # plistutil, a second reader of property-list files in tests
  python3-pil                       # BMP files written by Pillow, read back by the header reader
  sox imagemagick ffmpeg            # WAV and BMP read back by real readers
  sndfile-programs                  # sndfile-info reads Broadcast WAV chunks back
  libavutil-dev                     # optional timecode benchmark baseline
  libicu-dev                        # UTF conversion benchmark baseline (the library does not link it)
  abigail-tools                     # ABI baseline and check (abidw, abidiff)
  dpkg-dev file lintian             # Debian packages (cpack, dpkg-shlibdeps, dpkg-gensymbols) and their check
  doxygen                           # the API reference
  zsh fish                          # zor's completion for them, tried by the tests
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  as_root=()
  [ "$(id -u)" = 0 ] || as_root=(sudo)
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
