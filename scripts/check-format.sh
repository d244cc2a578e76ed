#!/usr/bin/env bash
# Checks that C++ files are formatted as .clang-format says; prints the ones that are not and fails.
#
#   scripts/check-format.sh [BASE]
#
# With a base (the argument, else FORMAT_BASE, else the branch's upstream when HEAD has moved past
# it), only the files changed since the merge base with it are checked, uncommitted changes
# included; with none known (a fresh clone), every tracked source file is.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v clang-format >/dev/null || { echo "clang-format is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }

base=${1:-${FORMAT_BASE:-}}
if [ -z "$base" ] && upstream=$(git rev-parse --verify -q '@{upstream}' 2>/dev/null); then
  [ "$(git rev-parse HEAD)" != "$upstream" ] && base=$upstream
fi

sources=(':(glob)**/*.cpp' ':(glob)**/*.h')
if [ -n "$base" ]; then
  merge_base=$(git merge-base "$base" HEAD) || { echo "no merge base with $base" >&2; exit 2; }
  mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$merge_base" -- "${sources[@]}")
  what="changed since $(git rev-parse --short "$merge_base")"
else
  mapfile -t files < <(git ls-files -- "${sources[@]}")
  what="tracked"
fi

unformatted=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "not formatted (clang-format -i FILE mends it):"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
echo "format: all ${#files[@]} files checked (${what}) are formatted"
