// The outputs of a run and their conflicts (see output_paths.h).
#include "run/output_paths.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "base/failure.h"
#include "restraints/delta_matrix_file.h"

namespace {

// What identifies the file a path names: its device and inode when it
// exists, and its resolved path in any case.
struct FileIdentity {
  bool exists = false;
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string resolved;
};

FileIdentity identify(const std::string& path) {
  FileIdentity id;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    id.exists = true;
    id.regular = S_ISREG(st.st_mode);
    id.device = st.st_dev;
    id.inode = st.st_ino;
  }
  std::error_code error;
  const std::filesystem::path resolved =
      std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  id.resolved = error ? path : resolved.string();
  return id;
}

// A device (/dev/null) may take several outputs; it is no conflict.
bool same_file(const FileIdentity& a, const FileIdentity& b) {
  if ((a.exists && !a.regular) || (b.exists && !b.regular)) return false;
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return a.resolved == b.resolved;
}

}  // namespace

std::vector<OutputPath> output_paths(const Settings& settings) {
  std::vector<OutputPath> outputs = {OutputPath{kDeltaMatrixFile, kDeltaMatrixFile},
                                     OutputPath{"-o", settings.output_path}};
  const OutputPath optional[] = {{"-report", settings.report_path},
                                 {"-pdb", settings.pdb_path},
                                 {"-cif", settings.cif_path},
                                 {"-table", settings.table_path}};
  for (const OutputPath& output : optional)
    if (!output.path.empty()) outputs.push_back(output);
  return outputs;
}

void check_output_paths(const std::string& contacts_path, const std::vector<OutputPath>& outputs) {
  const FileIdentity contacts = identify(contacts_path);
  std::vector<FileIdentity> seen;
  for (const OutputPath& output : outputs) {
    const FileIdentity id = identify(output.path);
    if (same_file(id, contacts)) {
      fail("The output of " + output.option + " (" + output.path +
           ") is the contacts file: the run would overwrite its input\n");
    }
    for (std::size_t k = 0; k < seen.size(); ++k) {
      if (same_file(id, seen[k])) {
        fail("The outputs of " + outputs[k].option + " and " + output.option + " are the same file (" + output.path +
             ")\n");
      }
    }
    seen.push_back(id);
  }
}
