"""The chromosomes a Hi-C file names, with their lengths, for the workflow's
`chromosomes: all`: a cooler file's chroms table (of its first resolution in
an .mcool), or a 4DN pairs file's #chromsize header lines (plain or gzip).
"""
import gzip

HDF5_SIGNATURE = b"\x89HDF\r\n\x1a\n"
GZIP_SIGNATURE = b"\x1f\x8b"


def chromosome_sizes(path):
    """{name: length} in the file's order; empty when the file names none
    (a plain contacts list)."""
    with open(path, "rb") as f:
        head = f.read(8)
    if head == HDF5_SIGNATURE:
        return _cooler_sizes(path)
    return _pairs_sizes(path, gzipped=head.startswith(GZIP_SIGNATURE))


def _cooler_sizes(path):
    import h5py  # only cooler files need it

    with h5py.File(path, "r") as f:
        group = f
        if "chroms" not in f and "resolutions" in f:
            resolutions = sorted(f["resolutions"], key=int)
            if not resolutions:
                return {}
            group = f["resolutions"][resolutions[0]]
        if "chroms" not in group:
            return {}
        names = [n.decode() if isinstance(n, bytes) else str(n) for n in group["chroms"]["name"][:]]
        lengths = [int(n) for n in group["chroms"]["length"][:]]
    return dict(zip(names, lengths))


def _pairs_sizes(path, gzipped):
    sizes = {}
    opener = gzip.open if gzipped else open
    with opener(path, "rt", errors="replace") as f:
        for line in f:
            if not line.startswith("#"):
                break
            if line.startswith("#chromsize:"):
                fields = line[len("#chromsize:"):].split()
                if len(fields) >= 2 and fields[1].isdigit():
                    sizes[fields[0]] = int(fields[1])
    return sizes
