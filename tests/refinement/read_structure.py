#!/usr/bin/python3
"""Reads a PDB or mmCIF file with gemmi and lists what gemmi finds, one item
a line, for the writer tests to compare with the chain written:

  atom MODEL CHAIN SEQNUM RESNAME ATOMNAME ELEMENT SERIAL X Y Z
  bead ID CHROM START END          (mmCIF: the _chromanneal_bead loop)
  genome BIN_SIZE CHROM_SIZE       (mmCIF: the _chromanneal_genome record)
  bond SEQNUM1 SEQNUM2             (mmCIF: each bond of struct_conn, as gemmi links it)

Coordinates are printed exactly (repr of the double gemmi holds); a value
CIF leaves unknown prints as ?; a text that is only "?" or "." (quoted in the
file, so not unknown) prints in quotes, '?' or '.'."""
import sys

import gemmi


def main(path):
    out = []
    structure = gemmi.read_structure(path)
    for model in structure:
        for chain in model:
            for residue in chain:
                for atom in residue:
                    p = atom.pos
                    out.append(f"atom {model.name} {chain.name} {residue.seqid.num} {residue.name} "
                               f"{atom.name} {atom.element.name} {atom.serial} {p.x!r} {p.y!r} {p.z!r}")
    if path.endswith(".cif"):
        for c in structure.connections:
            out.append(f"bond {c.partner1.res_id.seqid.num} {c.partner2.res_id.seqid.num}")
        block = gemmi.cif.read(path).sole_block()

        def text(value):
            if gemmi.cif.is_null(value):
                return "?"
            s = gemmi.cif.as_string(value)
            return f"'{s}'" if s in ("?", ".") else s

        for row in block.find("_chromanneal_bead.", ["id", "chrom", "start", "end"]):
            out.append(f"bead {row[0]} {text(row[1])} {row[2]} {row[3]}")
        bin_size = block.find_value("_chromanneal_genome.bin_size")
        chrom_size = block.find_value("_chromanneal_genome.chrom_size")
        out.append(f"genome {text(bin_size)} {text(chrom_size)}")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
