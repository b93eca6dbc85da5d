"""Writes a copy of a cooler file with one dataset edited, for the tests of
the cooler reader's checks (run by /usr/bin/python3, with h5py).

Usage: edit_cooler.py SOURCE TARGET EDIT DATASET [ARG]
  chunk DATASET N      the chunk size in the dataset's layout message set to N
                       (the stored chunks left as they are)
  chunk-rank DATASET N the dimensionality in that layout message set to N
                       (0 makes HDF5 1.10 divide by zero as it opens the dataset)
  value DATASET I:V    value I set to V (the dataset made 64-bit first)
  type DATASET KIND    the values stored as KIND: float or text
  float DATASET        the same values stored as 64-bit floating-point numbers
  precision DATASET N  the bits of an integer dataset's type message set to N
                       (more than its bytes hold: HDF5 1.10 converts past its buffer)
  chunks DATASET N     the same values stored in chunks of N values
  unwritten DATASET N  the dataset made N values long in chunks of 2, none written
  rank DATASET         the values stored as one column of a 2-D dataset
"""
import re
import shutil
import struct
import sys

import h5py
import numpy as np


def patch_chunk(path, name, size):
    with h5py.File(path, "r") as f:
        d = f[name]
        old, width = d.chunks[0], d.dtype.itemsize
    data = open(path, "rb").read()
    # Layout message, version 3, chunked, rank 1 + 1: address, then the
    # chunk's dimension and the element size, 4 bytes each.
    pattern = re.compile(re.escape(b"\x03\x02\x02") + b".{8}" + re.escape(struct.pack("<II", old, width)), re.DOTALL)
    for m in pattern.finditer(data):
        at = m.start() + 11
        edited = data[:at] + struct.pack("<I", size) + data[at + 4:]
        open(path, "wb").write(edited)
        with h5py.File(path, "r") as f:
            if f[name].chunks[0] == size:
                return
    sys.exit("edit_cooler.py: no layout message of " + name)

def patch_chunk_rank(path, name, rank):
    with h5py.File(path, "r") as f:
        d = f[name]
        old, width = d.chunks[0], d.dtype.itemsize
        header = h5py.h5o.get_info(d.id).addr
    data = open(path, "rb").read()
    # The first such message after the dataset's object header starts.
    pattern = re.compile(re.escape(b"\x03\x02\x02") + b".{8}" + re.escape(struct.pack("<II", old, width)), re.DOTALL)
    found = [m for m in pattern.finditer(data) if m.start() > header]
    if not found:
        sys.exit("edit_cooler.py: no layout message of " + name)
    at = found[0].start() + 2
    open(path, "wb").write(data[:at] + bytes([rank]) + data[at + 1:])


def patch_precision(path, name, bits):
    with h5py.File(path, "r") as f:
        d = f[name]
        width = d.dtype.itemsize
        header = h5py.h5o.get_info(d.id).addr
    data = open(path, "rb").read()
    # Datatype message, version 1, fixed-point: class and flags, size, then
    # the bit offset (0) and the precision, 2 bytes each.
    pattern = re.compile(b"\\x10.{3}" + re.escape(struct.pack("<IHH", width, 0, 8 * width)), re.DOTALL)
    found = [m for m in pattern.finditer(data) if m.start() > header]
    if not found:
        sys.exit("edit_cooler.py: no integer type message of " + name)
    at = found[0].start() + 10
    open(path, "wb").write(data[:at] + struct.pack("<H", bits) + data[at + 2:])


def replace(f, name, values):
    del f[name]
    f.create_dataset(name, data=values, compression="gzip")


def main():
    source, target, edit, name = sys.argv[1:5]
    arg = sys.argv[5] if len(sys.argv) > 5 else ""
    shutil.copyfile(source, target)
    if edit == "chunk":
        patch_chunk(target, name, int(arg))
        return
    if edit == "precision":
        patch_precision(target, name, int(arg))
        return
    if edit == "chunk-rank":
        patch_chunk_rank(target, name, int(arg))
        return
    with h5py.File(target, "r+") as f:
        values = f[name][:]
        if edit == "value":
            index, value = arg.split(":")
            values = values.astype(np.int64)
            values[int(index)] = int(value)
            replace(f, name, values)
        elif edit == "type":
            replace(f, name, np.arange(len(values), dtype=np.float64) if arg == "float" else values.astype("S8"))
        elif edit == "float":
            replace(f, name, values.astype(np.float64))
        elif edit == "chunks":
            del f[name]
            f.create_dataset(name, data=values, chunks=(int(arg),), compression="gzip")
        elif edit == "unwritten":
            del f[name]
            f.create_dataset(name, shape=(int(arg),), dtype=values.dtype, chunks=(2,), compression="gzip")
        elif edit == "rank":
            replace(f, name, values.reshape(-1, 1))
        else:
            sys.exit("edit_cooler.py: unknown edit " + edit)


main()
