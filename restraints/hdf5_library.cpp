// Loading the HDF5 library (see hdf5_library.h): by the shared object name
// its development file points to (found by the build), then by the file
// itself.
#include "restraints/hdf5_library.h"

#include <dlfcn.h>

namespace {

Hdf5Library load(std::string& why) {
  Hdf5Library lib;
  void* handle = nullptr;
  for (const char* name : {CHROMANNEAL_HDF5_SONAME, CHROMANNEAL_HDF5_FILE}) {
    handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) break;
  }
  if (handle == nullptr) {
    why = CHROMANNEAL_HDF5_SONAME;
    return lib;
  }
  bool complete = true;
  auto find = [&](const char* symbol) {
    void* address = dlsym(handle, symbol);
    if (address == nullptr) complete = false;
    return address;
  };
#define CHROMANNEAL_HDF5_LOAD(name) lib.name = reinterpret_cast<decltype(&::name)>(find(#name));
  CHROMANNEAL_HDF5_FUNCTIONS(CHROMANNEAL_HDF5_LOAD)
#undef CHROMANNEAL_HDF5_LOAD
  const hid_t* llong = static_cast<const hid_t*>(find("H5T_NATIVE_LLONG_g"));
  const hid_t* real = static_cast<const hid_t*>(find("H5T_NATIVE_DOUBLE_g"));
  const hid_t* text = static_cast<const hid_t*>(find("H5T_C_S1_g"));
  const hid_t* access = static_cast<const hid_t*>(find("H5P_CLS_FILE_ACCESS_ID_g"));
  if (!complete || lib.H5open() < 0) {
    why = CHROMANNEAL_HDF5_SONAME;
    lib.H5open = nullptr;
    return lib;
  }
  lib.native_llong = *llong;
  lib.native_double = *real;
  lib.c_string = *text;
  lib.file_access = *access;
  lib.H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // the reader reports its own faults
  return lib;
}

}  // namespace

const Hdf5Library* hdf5_library(std::string* why) {
  static std::string failure;
  static const Hdf5Library lib = load(failure);
  if (lib.H5open == nullptr) {
    *why = failure;
    return nullptr;
  }
  return &lib;
}
