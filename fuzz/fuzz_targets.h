// The bodies of the fuzz targets, shared by the libFuzzer entry points
// (fuzz/*_fuzz.cpp) and the test that replays every input that ever failed
// (tests/fuzz/fuzz_replay_test.cpp). A body must never crash, leak, hang or
// end the process; a Failure (the user's one-line message) is a good outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first byte picks the resolutions and whether pairs are kept; the rest
// is a contacts file in any format the reader tells apart (plain, 4DN pairs,
// either gzip-compressed, cooler), handed to it through an in-memory file.
// The gzip and cooler targets run the same body from their own seeds.
void fuzz_contacts_reader(const std::uint8_t* data, std::size_t size);
// The same, choosing chromosome chr1 (pairs and cooler files).
void fuzz_pairs_reader(const std::uint8_t* data, std::size_t size);

// The first byte as above; the rest is a .hic file whose chromosome chr1 is
// read, then its whole genome (-chrom all), the readings balanced by the
// file's KR vector (VC when the first byte's highest bit is set).
void fuzz_hic_reader(const std::uint8_t* data, std::size_t size);

// The first byte as above (its highest bit: choose chr1); the rest, split at
// its first NUL byte, is a HiC-Pro bed file and its matrix.
void fuzz_hicpro_reader(const std::uint8_t* data, std::size_t size);

// The bytes, split at NUL bytes, are a command line: it is scanned and
// checked, its output paths too.
void fuzz_settings(const std::uint8_t* data, std::size_t size);

// The targets by name, for the replay test and scripts/fuzz.sh.
struct FuzzTarget {
  const char* name;
  void (*body)(const std::uint8_t*, std::size_t);
};
std::vector<FuzzTarget> fuzz_targets();
