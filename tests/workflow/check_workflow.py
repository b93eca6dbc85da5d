#!/usr/bin/python3
"""Runs the Snakemake workflow on the GM12878 pairs sample (made by
scripts/gm12878-pairs.py from cooler's test data) with 2 cores and checks
what it writes: the summary's rows (a chromosome that cannot be folded is a
row with its reason), and one ensemble read with gemmi against the models'
structure files and the ensemble summary.

    /usr/bin/python3 tests/workflow/check_workflow.py TOOL REPOSITORY

Exits 77 (skipped, with a message) when the tool cannot read a pairs file by
chromosome, write mmCIF or build ensembles.
"""
import csv
import os
import subprocess
import sys
import tempfile

SKIP = 77
CHROMOSOMES = ["chr19", "chr21", "chr22", "chrY", "chrM", "chrEmpty"]
RESOLUTIONS = [1, 2]
MODELS = 3


def tool_can_run_the_workflow(tool, work):
    probe = os.path.join(work, "probe")
    os.makedirs(probe)
    with open(os.path.join(probe, "p.pairs"), "w") as f:
        f.write("## pairs format v1.0\n#chromsize: chrA 5000000\n#chromsize: chrB 3000000\n"
                "#columns: readID chr1 pos1 chr2 pos2 strand1 strand2\n")
        for i in range(1, 5):
            f.write(f".\tchrA\t{i * 1000000 - 500000}\tchrA\t{i * 1000000 + 700000}\t+\t-\n")
        f.write(".\tchrB\t100\tchrB\t2500000\t+\t+\n")
    run = subprocess.run([tool, "-i", "p.pairs", "-chrom", "chrA", "-res", "1", "-seed", "1", "-o", "s.txt",
                          "-cif", "e.cif", "-models", "2", "-threads", "2"], cwd=probe, capture_output=True)
    return run.returncode == 0 and all(os.path.isfile(os.path.join(probe, n))
                                       for n in ("e.cif", "s.1.txt", "s.2.txt", "s.ensemble.tsv"))


def read_coordinate_list(path):
    with open(path) as f:
        return [[float(line[i:i + 8]) for i in (0, 8, 16)] for line in f]


def main():
    tool, repository = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = []

    def expect(condition, message):
        if not condition:
            failures.append(message)

    with tempfile.TemporaryDirectory() as work:
        if not tool_can_run_the_workflow(tool, work):
            print(f"skipped: {tool} cannot fold one chromosome of a pairs file into an mmCIF ensemble "
                  "(-chrom, -cif, -models)")
            return SKIP
        pairs = os.path.join(work, "gm12878.pairs.gz")
        subprocess.run(["/usr/bin/python3", os.path.join(repository, "scripts", "gm12878-pairs.py"), pairs],
                       check=True)
        # The converter keeps every pair: its chr1 pairs are the bundled
        # sample's (made from the same subsample), in either order.
        import gzip

        with gzip.open(pairs, "rt") as f:
            lines = [line.split("\t") for line in f if not line.startswith("#")]
        converted = sorted((int(r[2]), int(r[4])) for r in lines if r[1] == "chr1" and r[3] == "chr1")
        with open(os.path.join(repository, "examples", "gm12878_chr1_contacts.txt")) as f:
            bundled = sorted(tuple(sorted(int(v) for v in line.split()[:2])) for line in f)
        expect(len(lines) == 100000 and converted == bundled,
               f"the converted pairs: {len(lines)} lines, chr1 {len(converted)} against the sample's {len(bundled)}")
        # A chromosome the header names and no line holds: a row of its own
        # reason too, not a chain folded without contacts.
        with gzip.open(pairs, "rt") as f:
            text = f.read().replace("#columns:", "#chromsize: chrEmpty 5000000\n#columns:", 1)
        with gzip.open(pairs, "wt") as f:
            f.write(text)
        config = os.path.join(work, "config.yaml")

        def write_config(chromosomes):
            with open(config, "w") as f:
                f.write(f"input: {pairs}\nchromosomes: {chromosomes}\nresolutions: {RESOLUTIONS}\n"
                        f"models: {MODELS}\nthreads: 1\noutdir: {work}/out\nchromanneal: {tool}\n"
                        "extra: \"-cost 0\"\n")

        snakemake = ["/usr/bin/python3", "-m", "snakemake", "-s", os.path.join(repository, "workflow", "Snakefile"),
                     "--cores", "2", "--configfile", config, "--scheduler", "greedy", "--quiet"]
        # Every chromosome of the file's header, listed for `all`.
        write_config("all")
        dry = subprocess.run(snakemake + ["--dry-run"], cwd=work, capture_output=True, text=True)
        counts = [line.split() for line in dry.stdout.splitlines() if line.startswith("fold ")]
        expect(dry.returncode == 0 and counts and counts[0][1] == str(26 * len(RESOLUTIONS)),
               f"chromosomes: all should give {26 * len(RESOLUTIONS)} fold jobs: {dry.stdout[-500:]}{dry.stderr[-500:]}")

        write_config("[" + ", ".join(CHROMOSOMES) + "]")
        run = subprocess.run(snakemake, cwd=work, capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout[-2000:], run.stderr[-2000:])
            print("the workflow failed")
            return 1
        with open(f"{work}/out/summary.tsv", newline="") as f:
            rows = list(csv.DictReader(f, delimiter="\t"))
        expect([(r["chrom"], r["resolution_mb"]) for r in rows] ==
               [(c, str(r)) for c in CHROMOSOMES for r in RESOLUTIONS], f"summary rows: {rows}")
        for row in rows:
            name = f"{row['chrom']} at {row['resolution_mb']} Mb"
            if row["chrom"] == "chrM":
                # 16,571 bp: one bead, nothing to fold; a row, not a failed workflow.
                expect(row["status"] == "failed" and row["exit_status"] == "1" and "single bead" in row["message"],
                       f"{name}: {row}")
                continue
            if row["chrom"] == "chrEmpty":
                expect(row["status"] == "failed" and row["exit_status"] == "1" and row["beads"] == "NA" and
                       row["message"] == f"File :< {pairs} >gives no contact between two beads of chrEmpty at "
                                         f"{row['resolution_mb']} Mb resolution: there is nothing to fold",
                       f"{name}: {row}")
                continue
            expect(row["status"] == "ok" and row["exit_status"] == "0" and row["message"] == "", f"{name}: {row}")
            expect(row["models"] == str(MODELS) and int(row["beads"]) > 1, f"{name}: {row}")
            expect(float(row["mean_rmsd"]) > 0 and float(row["seconds"]) >= 0, f"{name}: {row}")

        # One ensemble through gemmi: the models of the mmCIF file are the
        # structure files (each on its centre: the mean of its beads, rounded),
        # and their RMSDs are those of the summary file.
        import gemmi
        import numpy as np

        folder = f"{work}/out/chr19/1Mb"
        structure = gemmi.read_structure(f"{folder}/ensemble.cif")
        expect(len(structure) == MODELS, f"{len(structure)} models in ensemble.cif")
        beads = int(next(r["beads"] for r in rows if r["chrom"] == "chr19" and r["resolution_mb"] == "1"))
        chains = []
        for k, model in enumerate(structure, start=1):
            xyz = [[a.pos.x, a.pos.y, a.pos.z] for chain in model for residue in chain for a in residue]
            expect(len(xyz) == beads, f"model {k}: {len(xyz)} atoms, {beads} beads")
            listed = np.array(read_coordinate_list(f"{folder}/structure.{k}.txt"))
            if len(listed):
                mean = listed.mean(axis=0)
                listed = listed - np.sign(mean) * np.floor(np.abs(mean) + 0.5)  # halves away from zero
            expect(len(listed) == len(xyz) and np.allclose(listed, xyz, atol=1e-3),
                   f"model {k} of ensemble.cif differs from structure.{k}.txt")
            chains.append(np.array(xyz))
        with open(f"{folder}/structure.ensemble.tsv", newline="") as f:
            table = {(r["kind"], r["model_a"], r["model_b"]): float(r["rmsd"]) for r in csv.DictReader(f, delimiter="\t")}
        for i in range(MODELS):
            for j in range(i + 1, MODELS):
                a = chains[i] - chains[i].mean(axis=0)
                b = chains[j] - chains[j].mean(axis=0)
                u, _, vt = np.linalg.svd(b.T @ a)
                d = np.sign(np.linalg.det(u @ vt))
                rmsd = np.sqrt((((b @ (u @ np.diag([1, 1, d]) @ vt)) - a) ** 2).sum() / len(a))
                expect(abs(table[("pair", str(i + 1), str(j + 1))] - rmsd) < 1e-5,
                       f"pair {i + 1} {j + 1}: {table[('pair', str(i + 1), str(j + 1))]} against {rmsd}")

    for failure in failures:
        print(failure)
    print("the workflow's outputs are wrong" if failures else "the workflow's outputs check out")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
