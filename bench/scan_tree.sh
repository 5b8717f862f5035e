#!/bin/sh
# Builds bench_scan_tree and runs it over a fresh tree of 100,000 files in 2,000 folders
# in a scratch folder that is removed afterwards: the scan with the progress window open and
# without it, each against find in the same run. Arguments go to the benchmark:
# [files] [folders] [rounds]. BUILD names the build folder (see build.sh).
#
# scan_tree.sh --syscalls [files] [folders] counts instead, with strace -c -f, the system
# calls of one scan (without a window), of the floor walk (the calls no scan can do without)
# and of find over a tree of 20,000 files in 400 folders by default, per listed entry: each
# less the same run over an empty folder, so that what starting the program costs is left out.
set -e
. "$(dirname "$0")/build.sh"
bench_build bench_scan_tree
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tomelog-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

if [ "$1" != "--syscalls" ]; then
  "$bench" "$scratch" "$@"
  exit
fi

files=${2:-20000}
folders=${3:-400}
entries=$((files + folders + 1))
"$bench" --make "$scratch/tree" "$files" "$folders"
"$bench" --make "$scratch/empty" 0 0
mkdir "$scratch/temp"
find "$scratch/tree" >/dev/null  # warms the cache

# strace -c's table of a command, as "syscall calls" lines.
calls() {
  strace -f -c -o "$scratch/table" "$@" >/dev/null
  awk '$1 ~ /^[0-9.]+$/ && $NF != "total" { print $NF, $4 }' "$scratch/table"
}
# Calls per entry of each system call, and in all: the tree's run less the empty folder's.
per_entry() {
  label=$1
  awk -v entries="$entries" -v label="$label" '
    FNR == NR { empty[$1] = $2; next }
    { n = $2 - empty[$1]; if (n > 0) { total += n; line[$1] = n } }
    END {
      printf "%s: %.2f system calls per entry (%d entries)\n", label, total / entries, entries
      for (s in line) if (line[s] / entries >= 0.01) printf "  %-16s %.2f\n", s, line[s] / entries
    }' "$scratch/empty.calls" "$scratch/tree.calls"
}

calls "$bench" --scan "$scratch/empty" "$scratch/temp" >"$scratch/empty.calls"
calls "$bench" --scan "$scratch/tree" "$scratch/temp" >"$scratch/tree.calls"
per_entry "ScanPath"
calls "$bench" --floor "$scratch/empty" >"$scratch/empty.calls"
calls "$bench" --floor "$scratch/tree" >"$scratch/tree.calls"
per_entry "floor walk"
calls find "$scratch/empty" -printf '%s %T@ %p\n' >"$scratch/empty.calls"
calls find "$scratch/tree" -printf '%s %T@ %p\n' >"$scratch/tree.calls"
per_entry "find -printf"
