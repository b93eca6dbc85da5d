// The HDF5 C library, loaded (dlopen) the first time a cooler file is read,
// so that runs from other inputs do not pay for loading it and the thirty
// libraries it needs (5 ms a start here). Its functions are called through
// the table this returns, under their own names.
#pragma once

#include <hdf5.h>

#include <string>

#define CHROMANNEAL_HDF5_FUNCTIONS(X)                                                                        \
  X(H5open) X(H5Eset_auto2) X(H5Fopen) X(H5Fclose) X(H5Lexists) X(H5Lget_name_by_idx) X(H5Gopen2)             \
  X(H5Gclose) X(H5Gget_info) X(H5Dopen2) X(H5Dclose) X(H5Dget_space) X(H5Dget_type) X(H5Dread)                  \
  X(H5Dvlen_reclaim) X(H5Sclose) X(H5Screate_simple) X(H5Sselect_hyperslab) X(H5Sget_simple_extent_ndims)      \
  X(H5Sget_simple_extent_dims) X(H5Tclose) X(H5Tcopy) X(H5Tget_class) X(H5Tget_size) X(H5Tset_size)            \
  X(H5Tget_cset) X(H5Tset_cset) X(H5Tis_variable_str) X(H5Aexists_by_name) X(H5Aopen_by_name) X(H5Aclose)      \
  X(H5Aget_type) X(H5Aread) X(H5free_memory) X(H5Tget_precision) X(H5Tget_offset) X(H5Tget_fields)      \
  X(H5Tget_ebias)                                                                                                \
  X(H5Dget_create_plist) X(H5Pget_layout) X(H5Pget_chunk) X(H5Pget_nfilters) X(H5Pget_filter2)                 \
  X(H5Dget_chunk_info_by_coord) X(H5Dread_chunk) X(H5Fget_create_plist) X(H5Pget_sizes) X(H5Pcreate)            \
  X(H5Pclose) X(H5Pset_fapl_core) X(H5Pset_file_image)

struct Hdf5Library {
#define CHROMANNEAL_HDF5_MEMBER(name) decltype(&::name) name = nullptr;
  CHROMANNEAL_HDF5_FUNCTIONS(CHROMANNEAL_HDF5_MEMBER)
#undef CHROMANNEAL_HDF5_MEMBER
  // The library's predefined types (H5T_NATIVE_LLONG, H5T_NATIVE_DOUBLE, H5T_C_S1)
  // and the class of file access property lists (H5P_FILE_ACCESS).
  hid_t native_llong = -1, native_double = -1, c_string = -1, file_access = -1;
};

inline constexpr unsigned kHdf5ReadOnly = 0x0000u;  // H5F_ACC_RDONLY without its library calls

// The library, loaded and opened once, with HDF5's own error printing
// silenced; nullptr when it cannot be loaded (`*why` then names the file
// tried).
const Hdf5Library* hdf5_library(std::string* why);
