#!/bin/bash
# Fuzzes one program with AFL++ for a bounded time, then minimises what it found.
#
#   fuzz/run.sh TARGET SECONDS
#
# TARGET is reduc1, reduc2 (the fuzzed bytes are the input file, named on the
# command line: AFL's own path, which the program upper-cases and finds case-blind)
# or rescale3 / rescale1 (the fuzzed bytes are the input file "cur", the answers
# come from answers_mode3.txt / answers_mode1.txt on standard input) or
# answers (the fuzzed bytes are rescale's answers after the two file names,
# which are fixed: input "in.bmp", a small picture, and output "out.bmp") or
# endless (the same answers repeated without end, then a break: endless.sh).
# Environment: BUILD (instrumented build, see build.sh), OUT (AFL's findings,
# default /tmp/msx-fuzz/TARGET), SEEDS_ROOT (start from SEEDS_ROOT/TARGET, for
# instance an earlier corpus, instead of the pictures of make_seeds.py).
#
# The programs run in a scratch folder where each file they write is limited to
# 32 MB (SIGXFSZ ignored, so a longer write fails and the program reports it):
# headers claiming huge pictures end quickly instead of filling the disk. The
# endless target sets its own limit and leaves SIGXFSZ alone, so that a
# program that does not ignore it is seen to die of it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
target=$1
seconds=${2:-120}
build=${BUILD:-$here/../build-rob-afl}
out=${OUT:-/tmp/msx-fuzz/$target}
work=$out.work

dictionary=$here/bmp.dict
case $target in
    reduc1 | reduc2) program=("$build/$target/$target" @@) ; input=() ;;
    rescale3 | rescale1)
        answers=$here/answers_mode${target#rescale}.txt
        # The answers replace standard input; AFL writes each input to "cur".
        program=(/bin/sh -c 'exec "$0" < "$1"' "$build/rescale/rescale" "$answers")
        input=(-f cur)
        export AFL_NO_FORKSRV=1 AFL_SKIP_BIN_CHECK=1
        ;;
    answers)
        # The names come first and are fixed, so no answer can name a file elsewhere.
        program=(/bin/sh -c '{ printf "in.bmp\nout.bmp\n"; cat; } | exec "$0"' "$build/rescale/rescale")
        input=()
        dictionary=$here/answers.dict
        export AFL_NO_FORKSRV=1 AFL_SKIP_BIN_CHECK=1
        ;;
    endless)
        program=(/bin/sh "$here/endless.sh" "$build/rescale/rescale" cur)
        input=(-f cur)
        dictionary=$here/answers.dict
        export AFL_NO_FORKSRV=1 AFL_SKIP_BIN_CHECK=1
        ;;
    *) echo "unknown target $target" >&2; exit 2 ;;
esac

rm -rf "$out" "$work"
mkdir -p "$out" "$work"
if [ -n "${SEEDS_ROOT:-}" ]; then
    seeds=$SEEDS_ROOT/$target
else
    seeds=$out.seeds
    python3 "$here/make_seeds.py" "$seeds"
fi
if [ "$target" = answers ] || [ "$target" = endless ]; then
    # The picture the answers resize; the seeds are answers, not pictures.
    python3 "$here/make_seeds.py" --answers "$out.answer-seeds" "$work/in.bmp"
    [ -n "${SEEDS_ROOT:-}" ] || seeds=$out.answer-seeds
fi

export AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_AFFINITY=1
# Huge allocations and a resident size beyond 512 MB count as crashes.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:symbolize=0:malloc_limit_mb=512:hard_rss_limit_mb=512
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
if [ "$target" != endless ]; then
    trap '' XFSZ
    ulimit -f 32768
fi
cd "$work"
afl-fuzz -i "$seeds" -o "$out" "${input[@]}" -x "$dictionary" -t 2000 -m none -V "$seconds" -- "${program[@]}" \
    >"$out.log" 2>&1 || true
tail -n 25 "$out/default/fuzzer_stats" 2>/dev/null | grep -E 'execs_done|execs_per_sec|corpus_count|saved_crashes|saved_hangs|bitmap_cvg' || tail -20 "$out.log"
