// The outputs of a run and their conflicts (see output_paths.h).
#include "run/output_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "base/failure.h"
#include "base/output_file.h"
#include "restraints/cooler_uri.h"
#include "restraints/delta_matrix_file.h"
#include "run/ensemble_paths.h"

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
  // A link whose file does not exist yet names the file it will make.
  const std::string reached = id.exists ? path : followed_path(path);
  std::error_code error;
  const std::filesystem::path resolved =
      std::filesystem::weakly_canonical(std::filesystem::absolute(reached, error), error);
  id.resolved = error ? reached : resolved.string();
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
  std::vector<OutputPath> outputs;
  if (writes_delta_matrix(settings)) outputs.push_back(OutputPath{kDeltaMatrixFile, kDeltaMatrixFile});
  outputs.push_back(OutputPath{"-o", settings.output_path});
  const OutputPath optional[] = {{"-report", settings.report_path},
                                 {"-pdb", settings.pdb_path},
                                 {"-cif", settings.cif_path},
                                 {"-table", settings.table_path},
                                 {"-html", settings.html_path}};
  for (const OutputPath& output : optional)
    if (!output.path.empty()) outputs.push_back(output);
  if (settings.models > 1) {
    // An ensemble writes each model's numbered files and its summary besides.
    outputs.push_back(OutputPath{"the ensemble summary", ensemble_summary_path(settings.output_path)});
    std::vector<std::pair<std::string, std::string>> numbered = {{"-o", settings.output_path}};
    if (!settings.report_path.empty()) numbered.emplace_back("-report", settings.report_path);
    if (!settings.table_path.empty()) numbered.emplace_back("-table", settings.table_path);
    // Only the models whose files can meet another file are listed (there
    // may be millions): those whose numbered file is there already, or whose
    // name, once resolved, is that of another output or of the contacts.
    std::vector<std::string> others = {settings.contacts_path};
    for (const OutputPath& output : outputs) others.push_back(output.path);
    std::set<int> models;
    for (const auto& family : numbered) {
      const std::filesystem::path folder = std::filesystem::path(family.second).parent_path();
      const std::filesystem::path here = folder.empty() ? std::filesystem::path(".") : folder;
      std::error_code error;
      for (std::filesystem::directory_iterator entry(here, error), end; !error && entry != end; entry.increment(error))
        if (const int k = model_number(family.second, entry->path().filename().string(), settings.models)) models.insert(k);
      const std::string resolved_folder = identify(here.string()).resolved;
      for (const std::string& other : others) {
        const std::filesystem::path resolved = identify(other).resolved;
        if (resolved.parent_path().string() != resolved_folder) continue;
        if (const int k = model_number(family.second, resolved.filename().string(), settings.models)) models.insert(k);
      }
    }
    for (const int k : models)
      for (const auto& family : numbered)
        outputs.push_back(OutputPath{family.first + " (model " + std::to_string(k) + ")", model_file_path(family.second, k)});
  }
  return outputs;
}

void check_output_paths(const std::string& contacts_path, const std::vector<OutputPath>& outputs) {
  const FileIdentity contacts = identify(split_cooler_uri(contacts_path).file);
  // The earlier outputs by device and inode (files there) and by resolved
  // path (files there or not): an ensemble's many paths are looked up, not
  // compared pairwise. The first earlier output of a file is the one named.
  std::map<std::pair<dev_t, ino_t>, std::size_t> by_inode;
  std::map<std::string, std::pair<std::size_t, bool>> by_path;  // index, exists
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const OutputPath& output = outputs[i];
    const FileIdentity id = identify(output.path);
    if (same_file(id, contacts)) {
      fail("The output of " + output.option + " (" + output.path +
           ") is the contacts file: the run would overwrite its input\n");
    }
    if (id.exists && !id.regular) continue;  // a device takes any number of outputs
    std::size_t earlier = outputs.size();
    if (id.exists) {
      const auto found = by_inode.find({id.device, id.inode});
      if (found != by_inode.end()) earlier = found->second;
    }
    const auto named = by_path.find(id.resolved);
    if (named != by_path.end() && (!id.exists || !named->second.second))
      earlier = std::min(earlier, named->second.first);
    if (earlier < outputs.size()) {
      fail("The outputs of " + outputs[earlier].option + " and " + output.option + " are the same file (" +
           output.path + ")\n");
    }
    if (id.exists) by_inode.emplace(std::make_pair(id.device, id.inode), i);
    by_path.emplace(id.resolved, std::make_pair(i, id.exists));
  }
}
