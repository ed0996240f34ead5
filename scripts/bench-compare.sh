#!/usr/bin/env bash
# Runs the benchmark of this tree and that of another commit side by side:
# both at once, each on two cores of its own (the last four of the machine,
# swapped every round), so that both see the same state of the machine.
# Prints each round's figures of both and their medians over the rounds.
#   scripts/bench-compare.sh <commit> [rounds] [benchmark arguments, e.g. --paced]
# in any order: a number of at most three digits is the rounds (default 5),
# an argument that starts with "-" goes to the benchmark, the other one names
# the commit. The commit's tree and build go to <build folder>/against/.
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: scripts/bench-compare.sh <commit> [rounds] [benchmark arguments, e.g. --paced]"
rev="" rounds=5 arguments=()
for argument in "$@"; do
  if [[ $argument == -* ]]; then
    arguments+=("$argument")
  elif [[ $argument =~ ^[0-9]{1,3}$ ]]; then
    rounds=$argument
  elif [ -z "$rev" ]; then
    rev=$argument
  else
    echo "bench-compare: two commits, $rev and $argument; $usage" >&2
    exit 2
  fi
done
if [ -z "$rev" ] || [ "$rounds" -lt 1 ]; then
  echo "bench-compare: $usage" >&2
  exit 2
fi
# Before anything is built: a name that is no commit fails at once.
if ! git rev-parse --verify --quiet "$rev^{commit}" >/dev/null; then
  echo "bench-compare: $rev names no commit" >&2
  exit 2
fi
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
  VIS_BUILD="$build" taskset -c "$mine" scripts/bench.sh "${arguments[@]}" >"$out/this-$round.txt" 2>&1 &
  (cd "$against/src" && VIS_BUILD="$against/build" taskset -c "$theirs" scripts/bench.sh "${arguments[@]}") \
    >"$out/that-$round.txt" 2>&1 &
  wait
  echo "round $round of $rounds"
  for side in this that; do
    printf '  %-5s %s\n' "$side" "$(grep -E '^(cpu|ratio)' "$out/$side-$round.txt" | tr '\n' ' ')"
  done
done
# A run's figures, one key=value a line: each key=value of the cpu and ratio
# lines, and each frame's own median in microseconds, which the ratio line
# gives beside its ratio ("analyzer-normal=1.23 (45.6 us)") as frame-us.<key>.
# A paced run (--paced) has no ratio line, and so no frame figures.
figures() {
  awk '/^(cpu|ratio) / {
         for (i = 2; i <= NF; ++i) {
           if ($i !~ /=/) continue
           print $1 "." $i
           if ($1 == "ratio" && $(i + 1) ~ /^\(/) {
             key = $i; sub(/=.*/, "", key); us = $(i + 1); sub(/^\(/, "", us)
             print "frame-us." key "=" us
           }
         }
       }' "$1"
}
# The median of each figure over the rounds of one side.
summary() {
  for file in "$out/$1"-*.txt; do
    figures "$file"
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
# A figure that a side's run lacks is "-", and leaves that pair out.
paired() {
  for round in $(seq 1 "$rounds"); do
    for side in this that; do
      figures "$out/$side-$round.txt" |
        awk -F= '$1 == "frame-us.analyzer-normal" { f = $2 } $1 == "cpu.analyzer-normal" { c = $2 }
                 END { printf "%s %s ", f == "" ? "-" : f, c == "" ? "-" : c }'
    done
    echo
  done | awk '{ if ($1 != "-" && $3 != "-") r[++n] = $1 / $3; if ($2 != "-" && $4 != "-") d[++m] = $2 - $4 }
              function median(a, k,   i, j, t) { for (i = 1; i <= k; ++i) for (j = i + 1; j <= k; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
                                                 return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
              END { if (n) printf "frame-us analyzer-normal this/that %.3f", median(r, n)
                    if (m) printf "%scpu analyzer-normal this-that %+.2f", n ? ", " : "", median(d, m)
                    print "" }'
}
echo "medians over $rounds rounds"
echo "  this  $(summary this)"
echo "  $rev  $(summary that)"
echo "  paired by round: $(paired)"
