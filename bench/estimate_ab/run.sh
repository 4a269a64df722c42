#!/bin/bash
# Two versions of the core side by side in one process: each folder's sources (a checkout's
# solver/core) built into a shared library of its own, both loaded by one driver, which times
# the condition estimate and each of its four solves (L⁻¹, U⁻¹, U⁻ᵀ, L⁻ᵀ of one vector) on the
# same factors, and the estimate alone right after a solve with a report ("after"), the two
# versions alternating run by run; medians, their ratio, and whether the two gave the same
# bits; and what the estimate adds to a solve with a report ("added": a solve with its estimate
# less one without, wherever the version makes the estimate). (A core that makes the estimate inside a solve on several threads returns it at once
# there: "after" then times only that; solver_bench --ours counts what it adds to the solve.)
#
#   bench/estimate_ab/run.sh OLD_CORE NEW_CORE [orders 500,1000,2000] [repeats 201] [threads 1]
#
# For the old side, e.g.: mkdir /tmp/old && git archive COMMIT solver/core | tar -x -C /tmp/old
# and pass /tmp/old/solver/core. x86-64 with AVX-512 only (the kernels' flags are set here).
set -e
old=$1 new=$2 ns=${3:-500,1000,2000} reps=${4:-201} thr=${5:-1}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
build() { # build SRC OUT.so
    local src=$1 out=$2 objs=()
    local f="-O3 -DNDEBUG -fPIC -fvisibility=hidden -ffp-contract=off -fno-fast-math -std=c++20"
    for c in "$src"/*.cpp; do
        local b extra=""
        b=$(basename "$c" .cpp)
        [ "$b" = no_avx2 ] && continue
        [ "$b" = kernel_avx2_fma_6x8 ] && extra="-mavx2 -mfma"
        [ "$b" = kernel_avx512_12x16 ] && extra="-mavx512f -mavx2 -mfma"
        g++ $f $extra -I "$src" -I "$src/include" -c "$c" -o "$out.$b.o" &
        objs+=("$out.$b.o")
    done
    g++ $f -I "$src" -I "$src/include" -c "$here/core_side.cpp" -o "$out.side.o" &
    wait
    g++ -shared -o "$out" "${objs[@]}" "$out.side.o" -lpthread
}
build "$old" "$work/old.so"
build "$new" "$work/new.so"
g++ -O2 "$here/driver.cpp" -ldl -o "$work/driver"
"$work/driver" "$work/old.so" "$work/new.so" "$ns" "$reps" "$thr"
rm -rf "$work"
