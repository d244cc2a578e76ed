#!/usr/bin/env bash
# Checks the Debian package as a user gets it: unpacked into a scratch root (dpkg -x), its desktop
# entry and metainfo validated, its man pages rendered, its bash completion asked, and the installed
# tarnwick-search run on the installed sample dumps, compared with the build's.
# Usage: check-package.sh BUILD_DIR     (after `make package`)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
debs=("$build"/tarnwick_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "check-package: want exactly one package in $build" >&2; exit 1; }
deb=${debs[0]}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
passes=0
check() {  # check NAME COMMAND...: one line per check, the command's output only on failure
  local name=$1 out
  shift
  if out=$("$@" 2>&1); then
    passes=$((passes + 1))
    echo "ok   $name"
  else
    failures=$((failures + 1))
    echo "FAIL $name"
    printf '%s\n' "$out" | sed 's/^/     /'
  fi
}

root=$scratch/root
dpkg -x "$deb" "$root"
usr=$root/usr
version=$(dpkg-deb -f "$deb" Version)

quiet() { local out; out=$("$@" 2>&1) || { printf '%s\n' "$out"; return 1; }; [ -z "$out" ] || { printf '%s\n' "$out"; return 1; }; }
check "lintian reports no error" lintian --fail-on error "$deb"
check "desktop entry valid without warnings" quiet desktop-file-validate "$usr"/share/applications/*.desktop
check "metainfo valid" appstreamcli validate --no-net "$usr"/share/metainfo/*.metainfo.xml

desktop_exec() {
  local exec
  exec=$(sed -n 's/^Exec=//p' "$usr"/share/applications/*.desktop)
  [ "$exec" = /usr/libexec/tarnwick/tarnwick-desktop ] && [ -x "$root$exec" ] || { echo "Exec=$exec"; return 1; }
}
check "desktop entry starts the installed launcher" desktop_exec

icons() {
  local size
  for size in 16 32 48 64 128 256; do
    file -b "$usr/share/icons/hicolor/${size}x${size}/apps/tarnwick.png" | grep -q "PNG image data, $size x $size" ||
      { echo "no ${size} px icon"; return 1; }
  done
  grep -q '<svg' "$usr/share/icons/hicolor/scalable/apps/tarnwick.svg"
}
check "icons at every size" icons

man_pages() {
  local page
  for page in tarnwick tarnwick-search; do
    quiet sh -c "zcat '$usr/share/man/man1/$page.1.gz' | groff -man -Tutf8 -ww -z" || return 1
    MANWIDTH=80 man -l "$usr/share/man/man1/$page.1.gz" 2>&1 | grep -q "^EXIT STATUS" || { echo "$page: no EXIT STATUS"; return 1; }
  done
  # Every flag the tool takes is in its page.
  local text flag
  text=$(MANWIDTH=200 man -l "$usr/share/man/man1/tarnwick-search.1.gz" 2>/dev/null | col -b)
  for flag in $("$usr/bin/tarnwick-search" --help | grep -o -- '--[a-z-]*' | sort -u); do
    grep -q -- "$flag" <<<"$text" || { echo "man page lacks $flag"; return 1; }
  done
}
check "man pages render without warnings and name every flag" man_pages

completion() {
  # What bash offers after a word, with the installed completion loaded.
  local got
  got=$(bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    shift
    COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _tarnwick_search tarnwick-search "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$usr/share/bash-completion/completions/tarnwick-search" "$@")
  echo "$got"
}
completions() {
  [ "$(completion tarnwick-search --source '')" = $'KAT\nTPB\nBIT\nall' ] || { echo "--source: $(completion tarnwick-search --source '')"; return 1; }
  [ "$(completion tarnwick-search --for)" = "--format" ] || { echo "--for: $(completion tarnwick-search --for)"; return 1; }
  [ "$(completion tarnwick-search --format j)" = "jsonl" ] || return 1
  [ "$(completion tarnwick-search --vers)" = "--version" ] || return 1
  [ "$(completion tarnwick-search --veri)" = "--verified" ]
}
check "bash completion of flags, sources and formats" completions
check "zsh completion installed where Debian's zsh looks" test -s "$usr/share/zsh/vendor-completions/_tarnwick-search"

# The installed tool against the build's on the installed samples; the configuration folder is a
# scratch one, so the user's own file plays no part.
export XDG_CONFIG_HOME=$scratch/config
work=$scratch/work
mkdir -p "$work" "$XDG_CONFIG_HOME"
same_results() {
  local format=$1 source=$2 dump=$3 query=$4
  (cd "$work" && "$usr/bin/tarnwick-search" --source "$source" --dump "$usr/share/tarnwick/samples/$dump" \
      --format "$format" "$query" >"$scratch/installed.out" 2>"$scratch/installed.err") || { cat "$scratch/installed.err"; return 1; }
  (cd "$work" && "$build/cli/tarnwick-search" --source "$source" --dump "$usr/share/tarnwick/samples/$dump" \
      --format "$format" "$query" >"$scratch/built.out" 2>/dev/null)
  local hits
  hits=$(sed -n 's/^Finished: \([0-9]*\) results$/\1/p' "$scratch/installed.err")
  [ -n "$hits" ] && [ "$hits" -gt 0 ] || { echo "no hits: $(cat "$scratch/installed.err")"; return 1; }
  if [ "$format" = jsonl ]; then
    [ "$(wc -l <"$scratch/installed.out")" -eq "$hits" ] || { echo "$hits hits, $(wc -l <"$scratch/installed.out") lines"; return 1; }
    python3 -c 'import json,sys; [json.loads(l) for l in open(sys.argv[1])]' "$scratch/installed.out"
  else
    [ "$(grep -o '<hr />' "$scratch/installed.out" | wc -l)" -eq "$hits" ] || { echo "page does not hold $hits hits"; return 1; }
  fi
  cmp "$scratch/installed.out" "$scratch/built.out"
}
check "installed tool on the KAT sample (html)" same_results html KAT kat.txt matrix
check "installed tool on the TPB sample (jsonl)" same_results jsonl TPB tpb.csv '"the matrix" ~720p'
check "installed tool on the BIT sample (jsonl)" same_results jsonl BIT bit.txt linux

fallback() {
  # No ./config.ini in the working folder: the launcher's file is read, and --help names it.
  mkdir -p "$XDG_CONFIG_HOME/tarnwick"
  printf '[Search]\r\nsearch_source = BIT\r\nbit_source = %s\r\n' "$usr/share/tarnwick/samples/bit.txt" \
    >"$XDG_CONFIG_HOME/tarnwick/config.ini"
  (cd "$work" && "$usr/bin/tarnwick-search" --help) | grep -qF "$XDG_CONFIG_HOME/tarnwick/config.ini" || { echo "--help names another file"; return 1; }
  (cd "$work" && "$usr/bin/tarnwick-search" --format jsonl linux >"$scratch/fallback.out" 2>/dev/null)
  (cd "$work" && "$usr/bin/tarnwick-search" --source BIT --dump "$usr/share/tarnwick/samples/bit.txt" --format jsonl linux \
     >"$scratch/explicit.out" 2>/dev/null)
  [ -s "$scratch/fallback.out" ] && cmp "$scratch/fallback.out" "$scratch/explicit.out"
  rm -r "$XDG_CONFIG_HOME/tarnwick"
}
check "installed tool falls back to the launcher's configuration" fallback

version() {
  [ "$("$usr/bin/tarnwick-search" --version)" = "tarnwick-search $version" ] || { "$usr/bin/tarnwick-search" --version; return 1; }
}
check "installed tool's version is the package's" version

echo "package check: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
