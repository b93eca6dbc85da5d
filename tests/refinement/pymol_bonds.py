#!/usr/bin/python3
"""Loads a structure file in PyMOL (without its window) and prints how many
of the bonds PyMOL draws join bead k to bead k + 1, for the writer tests:

  chain_bonds N"""
import sys

from pymol import cmd


def main(path):
    cmd.load(path, "m")
    model = cmd.get_model("m")
    seq = [int(atom.resi) for atom in model.atom]
    print("chain_bonds", sum(1 for b in model.bond if abs(seq[b.index[0]] - seq[b.index[1]]) == 1))


if __name__ == "__main__":
    main(sys.argv[1])
