// The file "delta_matrix_out" (see delta_matrix_file.h).
#include "restraints/delta_matrix_file.h"

#include "base/failure.h"
#include "base/number_format.h"
#include "base/output_file.h"

// Text gathers row by row in the buffer of the OutputFile, which may be flushed after each row;
// success is known only once finish() returns true, so its result decides whether the run fails.
void write_delta_matrix_file(const Matrix& delta) {
  OutputFile file;
  if (!file.open(kDeltaMatrixFile)) fail("Unable to open the output the delta matrix! ");
  std::string& out = file.buffer();
  for (const std::vector<double>& row : delta) {
    for (double v : row) {
      append_real(out, v);
      out.push_back(' ');
    }
    out.push_back('\n');
    file.flush_if_large();
  }
  if (!file.finish()) fail("Unable to write the delta matrix to delta_matrix_out completely! Is the disk full?\n");
}
