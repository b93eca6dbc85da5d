// The file "delta_matrix_out" in the working directory: the delta matrix of
// the annealed chain, one row per line, every entry followed by one blank.
#pragma once

#include <string>

#include "restraints/matrix.h"

inline constexpr const char* kDeltaMatrixFile = "delta_matrix_out";

// Writes `delta` to "delta_matrix_out". Ends the run with status 1 when the
// file cannot be opened or a write to it fails.
void write_delta_matrix_file(const Matrix& delta);
