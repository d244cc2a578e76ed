#!/usr/bin/env bash
# `cmake --install` into a prefix other than the configured one, under DESTDIR: everything lands
# below DESTDIR/PREFIX, the desktop entry starts the launcher of that prefix, zsh's completion goes
# to site-functions, and the launcher finds the window program of its own install.
# Usage: install_test.sh BUILD_DIR SCRATCH WINDOW_BUILT(0|1)
set -euo pipefail
build=$1 scratch=$2 window=$3
prefix=/opt/tarnwick-test
rm -rf "$scratch"
mkdir -p "$scratch"
DESTDIR=$scratch/dest cmake --install "$build" --prefix "$prefix" >"$scratch/install.log"
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(find "$scratch/dest" -mindepth 1 -maxdepth 1)" = "$scratch/dest/opt" ] || fail "files outside DESTDIR/PREFIX"
root=$scratch/dest$prefix
expected=(
  bin/tarnwick-search
  share/bash-completion/completions/tarnwick-search
  share/zsh/site-functions/_tarnwick-search
  share/doc/tarnwick/README.md share/doc/tarnwick/LICENSE share/doc/tarnwick/copyright
  share/doc/tarnwick/changelog.gz
  share/man/man1/tarnwick.1.gz share/man/man1/tarnwick-search.1.gz
  share/icons/hicolor/scalable/apps/tarnwick.svg
  share/tarnwick/samples/kat.txt share/tarnwick/samples/tpb.csv share/tarnwick/samples/bit.txt
  share/tarnwick/samples/kat.txt.gz share/tarnwick/samples/tpb.csv.zst share/tarnwick/samples/bit.txt.bz2
  share/tarnwick/samples/kat.txt.xz
)
for size in 16 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/tarnwick.png"); done
[ "$window" = 1 ] && expected+=(bin/tarnwick libexec/tarnwick/tarnwick-desktop
  share/metainfo/io.github.tarnwick.Tarnwick.metainfo.xml share/applications/io.github.tarnwick.Tarnwick.desktop)
for f in "${expected[@]}"; do [ -s "$root/$f" ] || fail "missing $f"; done
[ "$(cd "$root" && find . -type f | wc -l)" -eq ${#expected[@]} ] || fail "unexpected files: $(cd "$root" && find . -type f)"
for f in bin/tarnwick-search libexec/tarnwick/tarnwick-desktop bin/tarnwick; do
  [ ! -e "$root/$f" ] || [ -x "$root/$f" ] || fail "$f is not executable"
done

grep -q "^tarnwick-search [0-9]" <("$root/bin/tarnwick-search" --version) || fail "installed tool does not run"

if [ "$window" = 1 ]; then
  exec_line=$(grep '^Exec=' "$root/share/applications/io.github.tarnwick.Tarnwick.desktop")
  [ "$exec_line" = "Exec=$prefix/libexec/tarnwick/tarnwick-desktop" ] || fail "desktop entry: $exec_line"
  # The launcher with a stand-in window program: it runs in the configuration folder it creates.
  mv "$root/bin/tarnwick" "$root/bin/tarnwick.real"
  printf '#!/bin/sh\npwd\n' >"$root/bin/tarnwick"
  chmod +x "$root/bin/tarnwick"
  shown=$(XDG_CONFIG_HOME=$scratch/config "$root/libexec/tarnwick/tarnwick-desktop")
  [ "$shown" = "$scratch/config/tarnwick" ] || fail "launcher ran in '$shown'"
  shown=$(env -u XDG_CONFIG_HOME HOME="$scratch/home" "$root/libexec/tarnwick/tarnwick-desktop")
  [ "$shown" = "$scratch/home/.config/tarnwick" ] || fail "launcher ran in '$shown'"
  shown=$(cd "$root/libexec/tarnwick" && XDG_CONFIG_HOME=$scratch/config ./tarnwick-desktop)
  [ "$shown" = "$scratch/config/tarnwick" ] || fail "launcher called by a relative path ran in '$shown'"
  if env -u XDG_CONFIG_HOME -u HOME "$root/libexec/tarnwick/tarnwick-desktop" 2>"$scratch/err"; then
    fail "launcher started without a configuration folder"
  fi
  grep -q "tarnwick: " "$scratch/err" || fail "launcher gave no reason"
fi
echo "install rules: ok"
