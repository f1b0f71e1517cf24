#!/usr/bin/env bash
# Times kvt-lint (every rule, process start included) against ChkTeX on real
# manuscripts: the LaTeX/Sweave vignettes shipped by Debian's R packages.
#
#   bench/vs_chktex.sh            # uses kvt-lint from PATH
#   KVT_LINT=build/bench/cli/kvt-lint bench/vs_chktex.sh
#
# Installs chktex, hyperfine and time from Debian when missing (needs root or
# sudo). The manuscripts are downloaded into a temporary folder at every run
# and removed afterwards; nothing is kept in the repository.
#
# Prints, for (a) one large .tex made of every vignette and (b) a submission of
# a dozen files, the median time of each tool over interleaved repeated runs
# and the ratio kvt-lint/chktex of the medians; then the time and peak resident
# memory of kvt-lint on the large file repeated 1, 4 and 16 times.
#
# The machine may be shared: hyperfine alternates the two commands run by run
# (--runs with both commands in one call) so a burst of load hits both, and
# the medians are what is compared.
set -euo pipefail

RUNS=${RUNS:-15}
KVT_LINT=${KVT_LINT:-$(command -v kvt-lint || true)}
if [[ -z "$KVT_LINT" || ! -x "$KVT_LINT" ]]; then
  echo "vs_chktex: kvt-lint not found; install it (pip install .) or set KVT_LINT" >&2
  exit 2
fi
KVT_LINT=$(readlink -f "$KVT_LINT")

SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"
missing=()
command -v chktex >/dev/null 2>&1 || missing+=(chktex)
command -v hyperfine >/dev/null 2>&1 || missing+=(hyperfine)
[[ -x /usr/bin/time ]] || missing+=(time)
command -v jq >/dev/null 2>&1 || missing+=(jq)
if ((${#missing[@]})); then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kvt-vs-chktex.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# R packages whose Debian builds ship LaTeX/Sweave vignette sources.
PACKAGES=(r-cran-zoo r-cran-sandwich r-cran-survival r-cran-lme4 r-cran-strucchange
  r-cran-lmtest r-cran-aer r-cran-vcd r-cran-party r-cran-coin r-cran-mvtnorm r-cran-xts
  r-cran-pscl r-cran-partykit)
(
  cd "$WORK"
  apt-get download -qq "${PACKAGES[@]}" >/dev/null 2>&1 || {
    $SUDO apt-get update -qq
    apt-get download -qq "${PACKAGES[@]}" >/dev/null
  }
  mkdir -p pkgs
  for deb in ./*.deb; do dpkg-deb -x "$deb" pkgs; done
)
mapfile -t VIGNETTES < <(find "$WORK/pkgs" -path '*/doc/*' \( -name '*.Rnw' -o -name '*.tex' \) |
  LC_ALL=C sort)
if ((${#VIGNETTES[@]} < 12)); then
  echo "vs_chktex: found only ${#VIGNETTES[@]} vignettes" >&2
  exit 2
fi

LARGE="$WORK/large.tex"
cat "${VIGNETTES[@]}" >"$LARGE"
SUB="$WORK/submission"
mkdir -p "$SUB"
for ((i = 0; i < 12; ++i)); do
  src=${VIGNETTES[i * ${#VIGNETTES[@]} / 12]}
  cp "$src" "$SUB/$(printf '%02d' "$i")-$(basename "${src%.*}").tex"
done
mapfile -t SUB_FILES < <(find "$SUB" -name '*.tex' | LC_ALL=C sort)
for n in 4 16; do
  for ((i = 0; i < n; ++i)); do cat "$LARGE"; done >"$WORK/large-x$n.tex"
done
cp "$LARGE" "$WORK/large-x1.tex"

bytes() { stat -c %s "$1"; }
sub_bytes=$(cat "${SUB_FILES[@]}" | wc -c)
echo "kvt-lint: $KVT_LINT"
echo "chktex:   $(chktex --version 2>/dev/null | head -1)"
echo "large file: ${#VIGNETTES[@]} vignettes, $(bytes "$LARGE") bytes"
echo "submission: ${#SUB_FILES[@]} files, $sub_bytes bytes"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

# Both linters exit non-zero when they find something; that is not a failure.
median() { jq -r ".results[$2].median" "$1"; }
compare() {
  local label=$1 json=$2
  shift 2
  local files="$*"
  hyperfine -N -i -w 2 -r "$RUNS" --export-json "$json" --style none \
    -n kvt-lint "$KVT_LINT --format json $files" \
    -n chktex "chktex -q $files" >/dev/null 2>&1
  local k c
  k=$(median "$json" 0)
  c=$(median "$json" 1)
  awk -v l="$label" -v k="$k" -v c="$c" \
    'BEGIN { printf "%-11s kvt-lint %8.1f ms   chktex %8.1f ms   ratio %.3f\n", l, k * 1000, c * 1000, k / c }'
}
echo
echo "== kvt-lint/chktex, median of $RUNS interleaved runs"
compare large "$WORK/large.json" "$LARGE"
compare submission "$WORK/sub.json" "${SUB_FILES[@]}"

echo
echo "== scaling of kvt-lint on the large file (median, peak resident memory)"
peak_rss() {  # KiB
  { /usr/bin/time -v "$KVT_LINT" --format json "$1" >/dev/null; } 2>&1 |
    awk -F': ' '/Maximum resident set size/ {print $2}' || true
}
# What the process holds whatever it reads (code, heap set-up, helper
# threads): at 1x it is a good part of the total.
: >"$WORK/empty.tex"
floor=$(peak_rss "$WORK/empty.tex")
echo "an empty file: peak RSS $floor KiB"
declare -A T
for n in 1 4 16; do
  f="$WORK/large-x$n.tex"
  runs=$((n == 16 ? 5 : RUNS))
  hyperfine -N -i -w 1 -r "$runs" --export-json "$WORK/scale$n.json" --style none \
    "$KVT_LINT --format json $f" >/dev/null 2>&1
  T[$n]=$(median "$WORK/scale$n.json" 0)
  rss=$(peak_rss "$f")
  size=$(bytes "$f")
  awk -v n="$n" -v s="$size" -v t="${T[$n]}" -v r="$rss" -v e="$floor" \
    'BEGIN { printf "x%-3s %10d bytes  %9.1f ms  peak RSS %8d KiB  (%.1fx input, %.1fx above an empty file)\n", n, s, t * 1000, r, r * 1024 / s, (r - e) * 1024 / s }'
done
awk -v a="${T[16]}" -v b="${T[1]}" 'BEGIN { printf "time 16x/1x: %.2f\n", a / b }'
