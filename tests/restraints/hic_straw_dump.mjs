// Prints the contact records that hic-straw, the .hic format authors' reader
// (npm), reads from a .hic file, for the whole of a chromosome's cis matrix
// at a bin size and normalization (or of the trans matrix between it and
// CHROM2), per query: a line "= QUERY", then "bin1 bin2 count" a line.
// Usage: node hic_straw_dump.mjs MODULES FILE CHROM:LENGTH:BIN_SIZE:NORM[:CHROM2:LENGTH2]...
// (MODULES: the node_modules folder that holds hic-straw).
const [, , modules, file, ...queries] = process.argv;
const { default: NodeLocalFile } = await import(`${modules}/hic-straw/src/io/nodeLocalFile.mjs`);
const { default: HicStraw } = await import(`${modules}/hic-straw/dist/hic-straw.esm.js`);
const straw = new HicStraw({ file: new NodeLocalFile({ path: file }) });
const out = [];
for (const query of queries) {
  const [chrom, length, binSize, norm, chrom2 = chrom, length2 = length] = query.split(":");
  // (The region's end one bin past the chromosome's, so that its last bin is in it.)
  const region = { chr: chrom, start: 0, end: Number(length) + Number(binSize) };
  const region2 = { chr: chrom2, start: 0, end: Number(length2) + Number(binSize) };
  const records = await straw.getContactRecords(norm, region, region2, "BP", Number(binSize));
  out.push(`= ${query}`, ...records.map((r) => `${r.bin1} ${r.bin2} ${r.counts}`));
}
process.stdout.write(out.join("\n") + "\n");
