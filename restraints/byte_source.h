// The byte layer of the contacts reader: a text input as blocks of bytes,
// whatever holds it (a plain file, a gzip stream), and the look at a file's
// first bytes that tells a text input from an HDF5 (cooler) file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Places up to `capacity` (> 0) bytes at `into` and returns how many; 0
  // only once the data are at their end. A fault of the input ends the run
  // with its message.
  virtual std::size_t read(char* into, std::size_t capacity) = 0;
};

// An open contacts file: a text input (plain or gzip, told by the content),
// or an HDF5 file, which is read through its own library by path, or from
// its bytes when it has no path the library can open (a pipe, a file
// already deleted).
struct ContactsInput {
  bool hic = false;  // a Juicer .hic file (magic bytes "HIC" and a NUL), read by its own reader by path
  bool hdf5 = false;
  std::unique_ptr<ByteSource> text;  // set unless hdf5 or hic
  bool hdf5_in_memory = false;
  std::string hdf5_image;  // the whole file, when hdf5_in_memory
};

// Opens `path` and looks at its first bytes. A file that cannot be opened
// or read ends the run ("open error").
ContactsInput open_contacts_input(const std::string& path);
