// The files of one model of a run (see model_outputs.h).
#include "run/model_outputs.h"

#include "run/ensemble_paths.h"
#include "run/extra_outputs.h"

ModelOutputs model_outputs(const Settings& settings, int k) {
  if (settings.models == 1) {
    return ModelOutputs{settings.output_path, settings.table_path, settings.report_path, settings.pdb_path,
                        settings.cif_path, settings.html_path};
  }
  auto numbered = [k](const std::string& path) { return path.empty() ? path : model_file_path(path, k); };
  return ModelOutputs{model_file_path(settings.output_path, k), numbered(settings.table_path),
                      numbered(settings.report_path), {}, {}, {}};
}

ModelOutputs ensemble_outputs(const Settings& settings) {
  return ModelOutputs{{}, {}, {}, settings.pdb_path, settings.cif_path, settings.html_path};
}

void check_model_outputs(const Settings& settings, std::int64_t bead_count) {
  if (settings.models == 1) {
    check_extra_outputs(model_outputs(settings, 1), bead_count);
    return;
  }
  check_extra_outputs(ensemble_outputs(settings), bead_count);
  if (settings.table_path.empty()) return;
  for (int i = 0; i < settings.models; ++i) check_extra_outputs(model_outputs(settings, i + 1), bead_count);
}
