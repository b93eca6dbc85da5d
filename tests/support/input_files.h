// Test support: inputs in the formats beyond plain text. The cooler
// library's own test files (unpacked from Debian's python3-cooler into the
// build tree), gzip members written through zlib, and the bundled sample as
// pairs, .cool, .mcool and HiC-Pro files (made by the cooler tool when first
// asked for) and .hic (by the test writer, support/hic_writer.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

// Path of tests/data/NAME of the cooler library's tests, unpacked once per
// test process.
std::string cooler_test_file(const std::string& name);

// The bytes of the cooler library's test file NAME with one dataset edited
// (`edit`: the arguments of tests/support/edit_cooler.py after its paths).
std::string edited_cooler(const std::string& name, const std::string& edit);

// `text` as one gzip member.
std::string gzip_member(const std::string& text);

// A 4DN pairs file of chromosomes of the sizes given (Mb): `contacts`
// contacts, cis mostly near the diagonal, a tenth trans, from a fixed seed.
std::string genome_pairs(const std::vector<std::pair<std::string, long long>>& sizes, int contacts);

// The whole of a file.
std::string file_bytes(const std::string& path);

// What a shell command prints on standard output (the test fails when it fails).
std::string command_output(const std::string& command);

// The bundled sample in the other formats (see scripts/make-sample-inputs.sh).
struct SampleInputs {
  std::string pairs, pairs_gz, cool, mcool, hicpro;  // hicpro: the matrix, its _abs.bed beside it
  std::string hic8, hic9;  // .hic files of versions 8 and 9 (the test writer) at 10 kb, 100 kb, 500 kb and 1 Mb;
                           // chr1 named "chr1" in the first, "1" in the second
};
const SampleInputs& sample_inputs();
