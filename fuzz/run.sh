#!/usr/bin/env bash
# Builds the fuzz targets (in build-fuzz/, with clang) and runs each for
# SECONDS (default 60) on the inputs kept in its corpus fuzz/corpus/<name>/.
# New inputs a run finds go to a scratch directory, never into the
# repository; a crash, leak, timeout or out-of-memory keeps its input in
# fuzz/artifacts/ (ignored by git) and makes the script exit non-zero after
# the other targets ran.
#
#   fuzz/run.sh [SECONDS] [TARGET...]     e.g. fuzz/run.sh 30 date span
#
# FUZZ_RNG=N starts libFuzzer's random generator at N, so that a run explores
# the same inputs in the same order each time (CI uses it: a check that
# passed once passes again); unset, each run starts it anew and explores
# further. FUZZ_SKIP="a b" leaves targets out of a run of all; XQ_BIN names
# the xq that shellgrammar drives (default: build/xq, rebuilt here).
#
# A target is a fuzz/<name>.cpp file with its corpus fuzz/corpus/<name>/;
# adding one needs nothing else than the file, its corpus and, when its
# share of the time or its input length differ, a line in the tables below.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
rng=${FUZZ_RNG:-0}
shift || true

build=$root/build-fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DXQ_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    $(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) || exit 1
fi
cmake --build "$build" -j2 --target fuzz || exit 1

# Share of SECONDS per target (the shell oracles are slow: shells a run).
declare -A factor=([quoting]=4 [shellgrammar]=3)
# Longest input per target (libFuzzer's default is 4096).
declare -A maxlen=([quoting]=300 [date]=128 [span]=128 [shellgrammar]=256)
# Seconds one input may take (default 25). An input of shellgrammar starts
# some thousand shells; it watches each of its runs itself (60 s).
declare -A timeout=([shellgrammar]=600)

# FUZZ_SKIP="a b" leaves those targets out of a run of all of them.
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in fuzz/*.cpp; do
    name=$(basename "$f" .cpp)
    [[ " ${FUZZ_SKIP:-} " == *" $name "* ]] || targets+=("$name")
  done
fi

# The grammar oracle runs the tree's release build of xq (or $XQ_BIN): made
# here, so that it is the code of this tree.
if [[ " ${targets[*]} " == *" shellgrammar "* && -z "${XQ_BIN:-}" ]]; then
  if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
  fi
  cmake --build build -j2 --target xq >/dev/null || exit 1
  # Its runs are shut in as nobody, with a /tmp of their own: they reach the
  # binary only as a copy outside /tmp that anyone may read (the tree may lie
  # in a private directory).
  bindir=$(mktemp -d /var/tmp/xq-fuzz-bin.XXXXXX) || exit 1
  chmod 755 "$bindir" && cp build/xq "$bindir/xq" || exit 1
  export XQ_BIN=$bindir/xq
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/xq-fuzz.XXXXXX")
trap 'rm -rf "$scratch" ${bindir:+"$bindir"}' EXIT
mkdir -p fuzz/artifacts
failed=()
for name in "${targets[@]}"; do
  bin=$build/fuzz/fuzz_$name
  if [ ! -x "$bin" ]; then
    echo "fuzz: no target $name" >&2
    failed+=("$name")
    continue
  fi
  time=$((seconds * ${factor[$name]:-1}))
  mkdir -p "$scratch/$name"
  echo "== fuzz_$name for ${time}s"
  # The kept inputs are read, never written: new inputs go to the scratch
  # corpus (the first corpus directory is the one libFuzzer writes to).
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    "$bin" "$scratch/$name" "fuzz/corpus/$name" -max_total_time="$time" -seed="$rng" -timeout="${timeout[$name]:-25}" \
    -rss_limit_mb=2048 -max_len="${maxlen[$name]:-4096}" -print_final_stats=1 \
    -artifact_prefix="fuzz/artifacts/$name-" 2>"$scratch/$name.log"
  rc=$?
  grep -aE "^(#[0-9]+.*(DONE|pulse)|stat::number_of_executed_units|stat::average_exec_per_sec|shellgrammar: )" \
    "$scratch/$name.log" | tail -n 4
  if [ $rc -ne 0 ]; then
    tail -n 60 "$scratch/$name.log" >&2
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]} (inputs in fuzz/artifacts/)" >&2
  exit 1
fi
echo "fuzz: all targets ran clean"
