#!/usr/bin/env bash
# The -html page of runs of the bundled sample: one model at 1 Mb (twice,
# in two folders: the same bytes), an ensemble of three models, a two-stage
# run at 100 kb and a balanced count run (masked beads). The one-model page's maps are checked against its
# report with numpy and scipy (tests/web/page_maps_check.py); with `browser`,
# every page is opened in headless Chromium (tests/web/page_check.js; 77, a
# skip, when there is no Chromium).
#
#   bash tests/web/html_page_test.sh TOOL SAMPLE files|browser
set -euo pipefail
tool=$1 sample=$2 what=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {  # folder, options...
  local dir="$work/$1"; shift
  mkdir -p "$dir"
  (cd "$dir" && "$tool" -i "$sample" -chrom chr1 -o s.txt "$@" >stdout) || {
    echo "FAILED: $tool $* ended with status $?"; cat "$dir/stdout"; exit 1; }
}
run one -res 1 -seed 7 -html page.html -report r.json
if [ "$what" = files ]; then
  run again -res 1 -seed 7 -html page.html -report r.json
  cmp "$work/one/page.html" "$work/again/page.html" || { echo "FAILED: the same seeded run gave another page"; exit 1; }
  /usr/bin/python3 "$here/page_maps_check.py" "$work/one/page.html" "$work/one/r.json" "$work/one/s.txt"
  exit 0
fi
run ensemble -res 1 -seed 7 -models 3 -threads 2 -html page.html
run fine -res 0.1 -seed 7 -html page.html
# A count run, balanced: its masked beads drawn apart.
run counts -res 1 -counts 1 -seed 7 -html page.html
grep -q '"masked":\[[0-9]' "$work/counts/page.html" || { echo "FAILED: the balanced count run masks no bead"; exit 1; }
# A genome of three chromosomes (cooler's odd.4.cool): each chain in its colour, named on hover.
tar -xJf /usr/share/doc/python3-cooler/tests.tar.xz -C "$work" tests/data/odd.4.cool
mkdir -p "$work/genome"
(cd "$work/genome" && "$tool" -i "$work/tests/data/odd.4.cool" -chrom all -counts 1 -res 4bp -seed 7 -o s.txt \
  -html page.html >stdout) || { echo "FAILED: the genome run ended with status $?"; cat "$work/genome/stdout"; exit 1; }
node "$here/page_check.js" "$work/one/page.html:chr1" "$work/ensemble/page.html:chr1" "$work/fine/page.html:chr1" \
  "$work/counts/page.html:chr1" "$work/genome/page.html:chr1"
