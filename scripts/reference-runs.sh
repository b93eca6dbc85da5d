#!/usr/bin/env bash
# Seeded reference runs of the tool, kept to check that a change meant to keep
# behaviour keeps every byte: stdout, exit status, "delta_matrix_out", the
# structure file and every other file each run writes.
#
#   bash scripts/reference-runs.sh record DIR [TOOL]    # run them, keep the outputs in DIR
#   bash scripts/reference-runs.sh compare DIR [TOOL]   # run them again, compare with DIR
#
# TOOL defaults to build/chromanneal. compare exits 1 when any byte differs.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:?record or compare}
dir=${2:?directory}
tool=$(realpath "${3:-build/chromanneal}")
sample=$(realpath examples/gm12878_chr1_contacts.txt)

# name | options (each run also gets -i SAMPLE -o structure.txt)
runs=(
  "res1|-res 1 -seed 7"
  "res0.5|-res 0.5 -seed 7"
  "res0.25|-res 0.25 -seed 7"
  "res0.1|-res 0.1 -seed 7"
  "res0.01|-res 0.01 -seed 7"
  "res0.001|-res 0.001 -seed 7"
  "cost1|-res 1 -cost 1 -seed 3"
  "cost1-fine|-res 0.01 -cost 1 -seed 5"
  "theta1.2|-res 0.02 -theta1 1.2 -seed 7"
  "times0|-res 0.01 -times 0 -seed 7"
  "times2|-res 0.01 -times 2 -t2 1 -seed 11"
  "delta0|-res 0.05 -delta0 2000 -seed 7"
  "t100|-res 0.1 -t 100 -seed 7"
  "mu2|-res 1 -mu2 0.5 -rho 2 -beta 3 -tau 2 -phi 0.3 -mu1 10 -cost 1 -seed 9"
  "counts|-res 1 -counts 1 -seed 7"
  "counts-fine|-res 0.05 -counts 1 -alpha 1 -w0 0.01 -seed 5"
  "counts-raw|-res 1 -counts 1 -balance none -seed 7"
  "counts-fine-raw|-res 0.05 -counts 1 -alpha 1 -w0 0.01 -balance none -seed 5"
  "counts-ice|-res 0.25 -counts 1 -balance ice -seed 7 -table s.tsv"
  "counts-fit|-res 1 -counts 1 -balance fit -seed 7 -table s.tsv"
  "counts-models|-res 1 -counts 1 -models 3 -threads 2 -seed 7 -cif e.cif"
  "counts-delta|-res 0.25 -counts 1 -deltafile 1 -seed 7"
  "counts-levels|-res 0.5 -counts 1 -seed 7"
  "counts-levels-models|-res 0.5 -counts 1 -models 2 -threads 2 -seed 3"
  "stages1|-res 0.1 -stages 1 -seed 7"
  "viewers|-res 0.1 -seed 7 -chrom chr1 -pdb s.pdb -cif s.cif -table s.tsv"
  "models|-res 1 -models 3 -threads 2 -seed 7 -cif e.cif -table e.tsv"
  "viewers-10kb|-res 0.01 -seed 7 -pdb s.pdb -cif s.cif"
)
# name | command line, for messages and exit statuses (run in an empty directory)
errors=(
  "no-input|-res 1"
  "missing-file|-i /nonexistent/contacts.txt -res 1"
  "bad-res|-i SAMPLE -res 0"
  "nan-res|-i SAMPLE -res nan"
  "empty-row|-i EMPTYROW -res 1"
  "one-number|-i ONENUM -res 1"
  "negative|-i NEG -res 1"
  "single-bead|-i SAMPLE -res 1000"
  "single-bead-fine|-i SMALL -res 0.1"
  "unwritable|-i SAMPLE -res 1 -seed 1 -o /nonexistent/dir/s.txt"
  "bad-balance|-i SAMPLE -res 1 -balance kr"
  "no-weights|-i SAMPLE -res 1 -counts 1 -balance weights"
  "unwritable-fine|-i SAMPLE -res 0.1 -seed 1 -o /nonexistent/dir/s.txt"
  "typos|-i SAMPLE -res 1000 -model 4 --models 4 -Counts 1 -res=1"
  "strict-counts|-i SAMPLE -res 1 -counts 2"
  "strict-deltafile|-i SAMPLE -res 1 -counts 1 -deltafile 2"
  "strict-models|-i SAMPLE -res 1 -models 2x"
  "res-unit|-i SAMPLE -res 250kb -seed 1 -o /nonexistent/dir/s.txt"
  "uri-no-cooler|-i SAMPLE::resolutions/10000 -res 1"
  "hicpro-no-bed|-i SAMPLE -bed /nonexistent/x_abs.bed -res 1"
  "genome-no-counts|-i SAMPLE -chrom all -res 1"
  "genome-plain|-i SAMPLE -chrom chr1,chr2 -counts 1 -res 1"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '1 2\n\n3 4\n' >"$work/emptyrow.txt"
printf '1 2\n5\n' >"$work/onenum.txt"
printf '1 2\n-5 7\n' >"$work/neg.txt"
printf '100 200\n300 400\n' >"$work/small.txt"
# A genome of two chromosomes as a .hic file, cis and trans matrices and KR
# vectors (the .hic fuzz target's seed, after its selector byte).
tail -c +2 fuzz/seeds/hic_reader/v9_genome >"$work/genome.hic"
# A genome of three chromosomes (chr1 to chr3, of the sizes given) as a 4DN
# pairs file of 3,000 contacts from a fixed seed, mostly cis and near the
# diagonal (within about SPREAD kb), one in ten between random places.
genome_pairs() {  # SEED SPREAD SIZE1 SIZE2 SIZE3
  awk -v seed="$1" -v spread="$2" -v size1="$3" -v size2="$4" -v size3="$5" 'BEGIN {
    s = seed + 0; n = split("chr1 chr2 chr3", name, " "); size[1] = size1 + 0; size[2] = size2 + 0; size[3] = size3 + 0
    print "## pairs format v1.0"
    for (c = 1; c <= n; c++) printf "#chromsize: %s %d\n", name[c], size[c]
    for (k = 0; k < 3000; k++) {
      s = (s * 16807) % 2147483647; c1 = 1 + s % n
      s = (s * 16807) % 2147483647; a = s % size[c1]
      s = (s * 16807) % 2147483647; c2 = c1; b = a + (s % 2000 - 1000) * (s % spread)
      if (s % 10 == 0) { s = (s * 16807) % 2147483647; c2 = 1 + s % n; s = (s * 16807) % 2147483647; b = s % size[c2] }
      if (b < 0) b = 0
      if (b >= size[c2]) b = size[c2] - 1
      printf ".\t%s\t%d\t%s\t%d\t+\t+\n", name[c1], a, name[c2], b
    }
  }'
}
# 44, 36 and 40 Mb: folded below 1 Mb, first at 4 Mb.
genome_pairs 7 3000 44000000 36000000 40000000 >"$work/genome.pairs"
# 600, 540 and 460 Mb, spread wider: a sparse genome, whose observed zeros
# at 1 Mb are found near each move.
genome_pairs 11 30000 600000000 540000000 460000000 >"$work/sparse-genome.pairs"
# A chain of 2,050 beads of 100 kb, five in eight of its pairs and every
# link counted (from a fixed seed, counts falling with separation): dense
# counts whose count fit keeps its far pairs through blocks.
awk 'BEGIN {
  s = 5; n = 2050
  for (i = 0; i < n; i++)
    for (j = i + 1; j < n; j++) {
      s = (s * 16807) % 2147483647
      if (j > i + 1 && s % 8 < 3) continue
      printf "%d\t%d\t%d\n", i * 100000 + 50000, j * 100000 + 50000, 1 + int(400 / (j - i)) + s % 3
    }
}' >"$work/blocks.txt"

run_one() {  # name, args...
  local name=$1; shift
  local d="$work/$name"
  mkdir -p "$d"
  local status=0
  (cd "$d" && "$tool" "$@" >stdout 2>stderr) || status=$?
  # The seed a run without -seed drew differs from run to run.
  sed -i -E 's/^(Note: this run drew its seed; -seed )[0-9]+/\1N/' "$d/stderr"
  echo "$status" >"$d/status"
}

for entry in "${runs[@]}"; do
  name=${entry%%|*}
  read -r -a opts <<<"${entry#*|}"
  run_one "$name" -i "$sample" -o structure.txt "${opts[@]}"
done
for entry in "${errors[@]}"; do
  name=err-${entry%%|*}
  line=${entry#*|}
  line=${line//SAMPLE/$sample}
  line=${line//EMPTYROW/$work/emptyrow.txt}
  line=${line//ONENUM/$work/onenum.txt}
  line=${line//NEG/$work/neg.txt}
  line=${line//SMALL/$work/small.txt}
  read -r -a opts <<<"$line"
  run_one "$name" "${opts[@]}"
done
run_one genome-hic -i "$work/genome.hic" -chrom all -counts 1 -res 1 -balance KR -seed 3 -o structure.txt
run_one genome-first-fold -i "$work/genome.pairs" -chrom all -counts 1 -res 0.5 -seed 2 -models 2 -o structure.txt
run_one genome-sparse -i "$work/sparse-genome.pairs" -chrom all -counts 1 -res 1 -seed 4 -o structure.txt
run_one counts-blocks -i "$work/blocks.txt" -res 0.1 -stages 1 -counts 1 -balance none -seed 7 -o structure.txt
# Messages name the sample's path: record it relative to the repository.
find "$work" -name stdout -exec sed -i "s|$sample|SAMPLE|g; s|$work|WORK|g" {} +

case "$mode" in
  record)
    rm -rf "$dir"
    mkdir -p "$dir"
    cp -r "$work"/. "$dir"/
    rm -f "$dir"/*.txt "$dir"/*.hic "$dir"/*.pairs
    echo "recorded $(ls "$dir" | wc -l) runs in $dir"
    ;;
  compare)
    rm -f "$work"/*.txt "$work"/*.hic "$work"/*.pairs
    if diff -r "$dir" "$work" >/dev/null; then
      echo "all $(ls "$dir" | wc -l) reference runs identical"
    else
      diff -rq "$dir" "$work" || true
      exit 1
    fi
    ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
