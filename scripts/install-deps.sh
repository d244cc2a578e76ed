#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need; does nothing when all are present.
set -euo pipefail
pkgs=(cmake g++ make pkg-config qt6-base-dev qt6-webengine-dev libsimpleini-dev libgtest-dev libgmock-dev
      libbenchmark-dev ripgrep python3 xdg-utils fonts-dejavu-core clang libclang-rt-14-dev
      librsvg2-bin dpkg-dev desktop-file-utils appstream lintian man-db groff-base bsdextrautils
      bash-completion file clang-format
      libisal-dev zlib1g-dev libzstd-dev libbz2-dev liblzma-dev gzip zstd bzip2 xz-utils isal lbzip2 pbzip2 plzip)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
