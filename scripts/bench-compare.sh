#!/usr/bin/env bash
# Runs the benchmark of this tree and that of another commit side by side:
# both at once, each on two cores of its own (the last four of the machine,
# swapped every round), so that both see the same state of the machine.
# Prints each round's figures of both and their medians over the rounds.
#   scripts/bench-compare.sh <commit> [rounds] [benchmark arguments, e.g. --paced]
# The commit's tree and build go to <build folder>/against/.
set -euo pipefail
cd "$(dirname "$0")/.."
rev=${1:?usage: scripts/bench-compare.sh <commit> [rounds] [benchmark arguments]}
rounds=${2:-5}
shift $(($# < 2 ? $# : 2))
# VIS_BUILD, as for the other commands, from the folder the command was
# started in (the cd above left it in OLDPWD).
project=$PWD
build=$(cd "${OLDPWD:-.}" && realpath -m "${VIS_BUILD:-$project/build}")
against="$build/against"
out="$against/runs"
rm -rf "$against/src" "$out"
mkdir -p "$against/src" "$out"
git archive "$rev" | tar -x -C "$against/src"
scripts/setup.sh
# Both built before any round, so that no build runs beside a benchmark.
for tree in "$PWD:$build" "$against/src:$against/build"; do
  (cd "${tree%%:*}" && cmake --preset default -B "${tree#*:}" >/dev/null &&
    cmake --build "${tree#*:}" -j"$(nproc)" --target frame_bench >/dev/null)
done
cores=$(nproc)
if [ "$cores" -lt 4 ]; then
  echo "bench-compare: needs four cores, this machine has $cores" >&2
  exit 1
fi
first="$((cores - 4)),$((cores - 3))"
second="$((cores - 2)),$((cores - 1))"
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) = 1 ]; then mine=$first theirs=$second; else mine=$second theirs=$first; fi
  VIS_BUILD="$build" taskset -c "$mine" scripts/bench.sh "$@" >"$out/this-$round.txt" 2>&1 &
  (cd "$against/src" && VIS_BUILD="$against/build" taskset -c "$theirs" scripts/bench.sh "$@") \
    >"$out/that-$round.txt" 2>&1 &
  wait
  echo "round $round of $rounds"
  for side in this that; do
    printf '  %-5s %s\n' "$side" "$(grep -E '^(cpu|ratio)' "$out/$side-$round.txt" | tr '\n' ' ')"
  done
done
# The medians of every key=value figure of the cpu and ratio lines, and of
# the playing Analyzer's frame at normal size in microseconds.
summary() {
  for file in "$out/$1"-*.txt; do
    awk '/^(cpu|ratio) / { for (i = 2; i <= NF; ++i) if ($i ~ /=/) print $1 "." $i }
         /^Analyzer playing, normal / && !seen++ { print "frame.analyzer-normal-us=" $4 }' "$file"
  done | awk -F= '{ v[$1] = v[$1] " " $2 } END { for (k in v) print k v[k] }' | sort |
    while read -r key values; do
      printf '%s=%s ' "$key" "$(tr ' ' '\n' <<<"$values" | sort -g |
        awk '{ a[NR] = $1 } END { print NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')"
    done
  echo
}
# Per round, this tree's playing Analyzer frame (normal size) over the
# commit's, and the difference of their plug-in's own share of a core: the
# rounds' medians, which spread least, as both sides of a round run together.
paired() {
  for round in $(seq 1 "$rounds"); do
    for side in this that; do
      awk '/^Analyzer playing, normal / && !seen++ { f = $4 }
           /^cpu / { for (i = 2; i <= NF; ++i) if ($i ~ /^analyzer-normal=/) { split($i, kv, "="); c = kv[2] } }
           END { printf "%s %s ", f, c }' "$out/$side-$round.txt"
    done
    echo
  done | awk '{ if ($1 != "" && $3 != "") r[++n] = $1 / $3; if ($2 != "" && $4 != "") d[++m] = $2 - $4 }
              function median(a, k,   i, j, t) { for (i = 1; i <= k; ++i) for (j = i + 1; j <= k; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
                                                 return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
              END { if (n) printf "frame analyzer-normal this/that %.3f", median(r, n)
                    if (m) printf ", cpu analyzer-normal this-that %+.2f", median(d, m)
                    print "" }'
}
echo "medians over $rounds rounds"
echo "  this  $(summary this)"
echo "  $rev  $(summary that)"
echo "  paired by round: $(paired)"
