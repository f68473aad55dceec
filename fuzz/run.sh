#!/usr/bin/env bash
# Fuzzes each target of fuzz/ for a given time and fails on any crash, sanitizer report,
# leak, timeout (an input that runs 10 s) or memory blow-up (2 GB).
#
#   fuzz/run.sh [--time SECONDS] [--jobs N] [TARGET...]
#
# TARGET is convert, keyword_file or show (default: all three). --time is per target
# (default 60). Up to --jobs targets (default: the number of processors) run at once. The
# targets are built with the `fuzz` preset (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/. Each target starts from a temporary copy
# of its committed corpus, fuzz/corpus/TARGET, which is never changed; an input that
# fails is kept in build-fuzz/findings/TARGET/. Add it to the corpus: the corpus replays
# as a test of every build (fuzz_TARGET_corpus_replays).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
jobs=$(nproc)
targets=()
while (($# > 0)); do
  case "$1" in
    --time) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    -*) echo "fuzz/run.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
((${#targets[@]} > 0)) || targets=(convert keyword_file show)
((jobs > 0)) || jobs=1

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" >/dev/null

root=$(pwd)
findings="$root/build-fuzz/findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Runs one target in its own folder of the work area (which also holds no CHKPT file).
fuzz_one() {
  local target="$1"
  local dir="$work/$target"
  mkdir -p "$dir/corpus" "$findings/$target"
  cp -R "$root/fuzz/corpus/$target/." "$dir/corpus/"
  local dict=()
  [ -f "$root/fuzz/dict/$target.dict" ] && dict=(-dict="$root/fuzz/dict/$target.dict")
  (cd "$dir" && timeout $((seconds + 120)) "$root/build-fuzz/fuzz/fuzz_$target" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -detect_leaks=1 -print_final_stats=1 \
    -artifact_prefix="$findings/$target/" "${dict[@]}" corpus >"$dir/log" 2>&1)
}

status=0
pending=("${targets[@]}")
while ((${#pending[@]} > 0)); do
  batch=("${pending[@]:0:jobs}")
  pending=("${pending[@]:jobs}")
  pids=()
  for target in "${batch[@]}"; do
    fuzz_one "$target" &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    target="${batch[$i]}"
    if wait "${pids[$i]}"; then
      runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target/log")
      echo "fuzz $target: ${seconds} s, ${runs:-?} inputs, nothing found"
    else
      status=1
      echo "fuzz $target: FAILED; the failing input is in $findings/$target/" >&2
      tail -n 60 "$work/$target/log" >&2
    fi
  done
done
exit "$status"
