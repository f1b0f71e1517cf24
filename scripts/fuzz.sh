#!/usr/bin/env bash
# Runs every libFuzzer target for FUZZ_SECONDS each (default 60) over seeds
# gathered from the fixture manuscripts, the examples and fuzz/seeds, plus the
# committed regression inputs. Fails on the first target that finds a crash,
# a hang, a leak or a broken invariant, naming the input it saved.
#   scripts/fuzz.sh BUILD_DIR [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$(realpath "${1:?build directory}")
shift
TARGETS=("$@")
((${#TARGETS[@]})) || TARGETS=(tex bib sweave rmarkdown config render server fix)
SECONDS_EACH=${FUZZ_SECONDS:-60}

seed_dir() {  # target, then the files to copy in
  local dir=$BUILD/seeds/$1
  shift
  rm -rf "$dir" && mkdir -p "$dir"
  for file in "$@"; do
    [[ -f $file ]] && cp "$file" "$dir/$(echo "${file#"$ROOT"/}" | tr / _)"
  done
  return 0
}

mapfile -t TEX < <(find "$ROOT/tests/fixtures" "$ROOT/examples" -name '*.tex' | sort)
mapfile -t BIB < <(find "$ROOT/tests/fixtures" "$ROOT/examples" -name '*.bib' | sort)
mapfile -t RNW < <(find "$ROOT/tests/fixtures" -name '*.Rnw' | sort)
mapfile -t RMD < <(find "$ROOT/tests/fixtures" -name '*.Rmd' | sort)
make_seeds() {
  case $1 in
    tex) seed_dir tex "${TEX[@]}" "${RNW[@]}" ;;
    bib) seed_dir bib "${BIB[@]}" ;;
    sweave) seed_dir sweave "${RNW[@]}" "${TEX[@]:0:4}" ;;
    rmarkdown) seed_dir rmarkdown "${RMD[@]}" ;;
    config) seed_dir config ;;
    server) seed_dir server ;;
    render)
      seed_dir render
      # Whole submissions: a manuscript, a database and an R Markdown file
      # joined by form feeds.
      for i in "${!TEX[@]}"; do
        { cat "${TEX[i]}"; printf '\f'; cat "${BIB[i % ${#BIB[@]}]}"; printf '\f'
          cat "${RMD[i % ${#RMD[@]}]}"; } >"$BUILD/seeds/render/combined_$i.txt"
      done ;;
    fix)
      seed_dir fix
      # Submissions whose fixes are applied: a manuscript, a database, a
      # Sweave file and an R Markdown file joined by form feeds.
      for i in "${!TEX[@]}"; do
        { cat "${TEX[i]}"; printf '\f'; cat "${BIB[i % ${#BIB[@]}]}"; printf '\f'
          cat "${RNW[i % ${#RNW[@]}]}"; printf '\f'; cat "${RMD[i % ${#RMD[@]}]}"
        } >"$BUILD/seeds/fix/combined_$i.txt"
      done ;;
  esac
}

status=0
mkdir -p "$BUILD/fuzz-work" "$BUILD/fuzz-logs"
for target in "${TARGETS[@]}"; do
  corpus=$BUILD/corpus/$target
  artifacts=$BUILD/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  log=$BUILD/fuzz-logs/$target.log
  make_seeds "$target"
  echo "fuzz: $target for ${SECONDS_EACH}s"
  # The render target reads .kvt-lint.toml from its working directory: an empty one.
  if (cd "$BUILD/fuzz-work" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$BUILD/fuzz/fuzz_$target" -max_total_time="$SECONDS_EACH" -timeout=25 -rss_limit_mb=2048 \
      -print_final_stats=1 -dict="$ROOT/fuzz/dict/$target.dict" -artifact_prefix="$artifacts/" \
      "$corpus" "$BUILD/seeds/$target" "$ROOT/fuzz/seeds/$target" \
      "$ROOT/fuzz/regressions/$target") >"$log" 2>&1; then
    grep -a -E '^#[0-9]+.*(DONE|cov:)' "$log" | tail -n 1 || true
    grep -a -E 'stat::(number_of_executed_units|average_exec_per_sec)' "$log" || true
  else
    status=1
    tail -n 40 "$log"
    echo "fuzz: $target FAILED; the input is in $artifacts (copy it to fuzz/regressions/$target/)"
  fi
done
exit $status
