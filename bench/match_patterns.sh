#!/bin/bash
# Times name matching of 1,000,000 record paths with "*.jpg;*写真*" against grep -c -E with
# the same selection, both reading the same file of paths, in turn in one run, and prints
# the best time of each, their ratio and both counts (which must agree).
# Usage: sh bench/match_patterns.sh [rounds]  (default 11). BUILD names the build folder (see build.sh).
# It needs bash, for its clock without a process per reading ($EPOCHREALTIME) and the byte
# escapes of printf; started by sh, it starts itself again under bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail

. "$(dirname "$0")/build.sh"
bench_build bench_match_patterns
rounds=${1:-11}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names=$work/names.txt
"$bench" --write "$names"

# The search's selection as a byte-wise regular expression over the Shift-JIS lines, exact
# for lines of valid code page 932 (every lead byte with its trail byte), which is all the
# benchmark writes. A line is a record's path; its own name follows the last "\" that is a
# character of its own, and splits at its last "." into name and extension.
#   *.jpg   the extension, folded, is jpg in any case: each letter ASCII or full width.
#   *写真*  the extension is empty (no dot, or the dot last), and the name holds 写真 as
#           two whole characters.
b() { printf "$@"; }
lead=$(b '\x81-\x9f\xe0-\xfc')
trail=$(b '[\x40-\x7e\x80-\xfc]')
char="([$lead]$trail|[^$lead])"
nameChar="([$lead]$trail|[^$lead\\\\])"        # any character but "\"
plainChar="([$lead]$trail|[^$lead\\\\.])"      # any character but "\" and "."
sha=$(b '\x8e\xca')
shin=$(b '\x90\\^')                             # 真 is 90 5E, and 5E is "^"
j=$(b '(j|J|\x82\x8a|\x82\x69)')
p=$(b '(p|P|\x82\x90|\x82\x6f)')
g=$(b '(g|G|\x82\x87|\x82\x66)')
folders="^($char*\\\\)?"
jpg="^$char*\\.$j$p$g\$"
photoNoDot="$folders$plainChar*$sha$shin$plainChar*\$"
photoDotLast="$folders$nameChar*$sha$shin$nameChar*\\.\$"
pattern="$jpg|$photoNoDot|$photoDotLast"

# Wall time of one command in nanoseconds, its output in $out.
run() {
    local start=$EPOCHREALTIME
    out=$(LC_ALL=C "$@") || [[ $? == 1 ]]   # grep -c exits 1 when it counts 0
    local end=$EPOCHREALTIME
    elapsed=$(( (10#${end//[.,]/} - 10#${start//[.,]/}) * 1000 ))  # microseconds, whatever the decimal sign
}

best_ours= best_grep= ours_matches= grep_matches=
for ((round = 0; round < rounds; ++round)); do
    run "$bench" --count "$names"
    ours_matches=$out
    if [[ -z $best_ours || $elapsed -lt $best_ours ]]; then best_ours=$elapsed; fi
    run grep -c -E "$pattern" "$names"
    grep_matches=$out
    if [[ -z $best_grep || $elapsed -lt $best_grep ]]; then best_grep=$elapsed; fi
done

echo "matches $ours_matches"
echo "grep_matches $grep_matches"
awk -v ns="$best_ours" 'BEGIN { printf "match_ms %.1f\n", ns / 1e6 }'
awk -v ns="$best_grep" 'BEGIN { printf "grep_ms %.1f\n", ns / 1e6 }'
awk -v a="$best_ours" -v b="$best_grep" 'BEGIN { printf "ratio MatchSearchPatterns/grep %.2f (below 1 is faster than grep)\n", a / b }'
if [[ $grep_matches != "$ours_matches" ]]; then
    echo "counts differ: MatchSearchPatterns $ours_matches, grep $grep_matches" >&2
    exit 1
fi
