#!/bin/bash
# Times name matching of 1,000,000 record paths with "*.jpg;*写真*" against grep -c on the
# same names written as text, in one run, and prints both times and their ratio.
# Usage: bench/match_patterns.sh [path of bench_match_patterns]  (default: build*/bench/)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-}
if [[ -z $bench ]]; then
    for candidate in "$here"/../build/bench/bench_match_patterns "$here"/../build-*/bench/bench_match_patterns; do
        if [[ -x $candidate ]]; then bench=$candidate; break; fi
    done
fi
if [[ -z $bench || ! -x $bench ]]; then
    echo "bench_match_patterns not found; build the target bench_match_patterns first" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names=$work/names.txt

ours=$("$bench" --write "$names")
echo "$ours"
ours_ms=$(sed -n 's/^match_ms //p' <<<"$ours")
ours_matches=$(sed -n 's/^matches //p' <<<"$ours")

# The same selection as a byte-wise regular expression over the Shift-JIS lines: the own
# name ends in .jpg (any case), or 写真 (8E CA 90 5E, the last byte being "^", escaped) is
# followed by neither a dot nor a "\" up to the end. The names are made so that these agree.
photo=$(printf '\x8e\xca\x90')
pattern="\\.[Jj][Pp][Gg]\$|${photo}\\^[^.\\\\]*\$"

best_ns=
grep_matches=
for round in 1 2 3 4 5; do
    start=$(date +%s%N)
    grep_matches=$(LC_ALL=C grep -c -E "$pattern" "$names" || true)
    end=$(date +%s%N)
    elapsed=$((end - start))
    if [[ -z $best_ns || $elapsed -lt $best_ns ]]; then best_ns=$elapsed; fi
done
grep_ms=$(awk -v ns="$best_ns" 'BEGIN { printf "%.1f", ns / 1e6 }')

echo "grep_matches $grep_matches"
echo "grep_ms $grep_ms"
if [[ $grep_matches != "$ours_matches" ]]; then
    echo "counts differ: MatchSearchPatterns $ours_matches, grep $grep_matches" >&2
fi
awk -v a="$ours_ms" -v b="$grep_ms" 'BEGIN { printf "ratio MatchSearchPatterns/grep %.2f (below 1 is faster than grep)\n", a / b }'
