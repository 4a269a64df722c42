#!/bin/bash
# The core's speed goals over repeated runs of solver_bench: each run's table, then for each
# goal the figure of every run, their median, and whether the median meets it. On a shared
# machine one run says little; the spread of several, made one after the other, says more.
#
#   bench/goals.sh [SOLVER_BENCH build/bench/solver_bench] [runs 3] [repeats 7]
#
# Goals: ours / OpenBLAS ≤ 0.90 on one thread at 1000, 2000 and 4000, and the solve at ≥ 0.95
# of dgemm's rate on one thread at 4000; ours / OpenBLAS ≤ 0.70 on all threads at 2000, 4000
# and 8000, and < 1 at every order and thread count; the condition estimate ≤ 5 % of the solve
# on one thread and ≤ 10 % on all threads, 500 to 8000.
set -euo pipefail
bench=${1:-build/bench/solver_bench}
runs=${2:-3}
repeats=${3:-7}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for ((r = 1; r <= runs; ++r)); do
    echo "== run $r of $runs, $(date -u +%H:%M:%S), load $(cut -d' ' -f1-3 /proc/loadavg)"
    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE OMP_WAIT_POLICY=passive "$bench" \
        --n 300,500,1000,2000,4000 --threads 1,0 --all-threads-n 8000 --repeats "$repeats" |
        tee "$out/run$r.txt"
done

# Every run's rows as "run n threads column value", the columns by their header's names.
for ((r = 1; r <= runs; ++r)); do
    awk -v run="$r" '
        $1 == "n" && $2 == "thr" { for (i = 1; i <= NF; ++i) col[$i] = i; next }
        col["n"] && $1 ~ /^[0-9]+$/ {
            print run, $1, ($2 == 1 ? "one" : "all"), "ratio", $col["/OBLAS"]
            print run, $1, ($2 == 1 ? "one" : "all"), "dgemm", $col["ofdgemm"]
            print run, $1, ($2 == 1 ? "one" : "all"), "rcond", $col["rcond%"]
        }' "$out/run$r.txt"
done >"$out/rows.txt"

echo
echo "goal                                       figures of the runs            median  met"
awk -v runs="$runs" '
    { v[$2 " " $3 " " $4, $1] = $5; seen[$2 " " $3 " " $4] = 1 }
    function median(key,   a, k, m, i, j, t) {
        m = 0
        for (k = 1; k <= runs; ++k) if ((key, k) in v) a[++m] = v[key, k] + 0
        for (i = 2; i <= m; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        if (m == 0) return "nan"
        return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
    }
    function show(title, key, limit, below,   k, list, med, ok) {
        if (!(key in seen)) return
        list = ""
        for (k = 1; k <= runs; ++k) list = list sprintf(" %6s", (key, k) in v ? v[key, k] : "-")
        med = median(key)
        ok = below ? (med <= limit) : (med >= limit)
        printf "%-42s %-30s %6.3f  %s\n", title, list, med, ok ? "yes" : "no"
    }
    END {
        split("1000 2000 4000", one_orders, " ")
        for (i = 1; i <= 3; ++i)
            show("one thread, ours/OpenBLAS <= 0.90, " one_orders[i], one_orders[i] " one ratio", 0.90, 1)
        show("one thread, of dgemm >= 0.95, 4000", "4000 one dgemm", 0.95, 0)
        split("2000 4000 8000", all_orders, " ")
        for (i = 1; i <= 3; ++i)
            show("all threads, ours/OpenBLAS <= 0.70, " all_orders[i], all_orders[i] " all ratio", 0.70, 1)
        split("300 500 1000 2000 4000 8000", orders, " ")
        for (i = 1; i <= 6; ++i) {
            show("one thread, ours/OpenBLAS < 1, " orders[i], orders[i] " one ratio", 0.999, 1)
            show("all threads, ours/OpenBLAS < 1, " orders[i], orders[i] " all ratio", 0.999, 1)
        }
        for (i = 2; i <= 6; ++i) {
            show("one thread, estimate % <= 5, " orders[i], orders[i] " one rcond", 5, 1)
            show("all threads, estimate % <= 10, " orders[i], orders[i] " all rcond", 10, 1)
        }
    }' "$out/rows.txt"
