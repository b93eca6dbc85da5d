// Tests of the ensemble's file names: the model number goes before the file
// name's last extension, never into a folder's name or a leading dot.
#include <gtest/gtest.h>

#include "run/ensemble_paths.h"

TEST(EnsemblePaths, ModelNumberBeforeTheLastExtension) {
  struct Case {
    const char* path;
    int k;
    const char* model;
    const char* summary;
  };
  const Case cases[] = {
      {"s.txt", 1, "s.1.txt", "s.ensemble.tsv"},
      {"s", 2, "s.2", "s.ensemble.tsv"},
      {"a.b.txt", 12, "a.b.12.txt", "a.b.ensemble.tsv"},
      {"out.d/s", 3, "out.d/s.3", "out.d/s.ensemble.tsv"},
      {"out.d/s.tsv", 3, "out.d/s.3.tsv", "out.d/s.ensemble.tsv"},
      {"/tmp/.s", 1, "/tmp/.s.1", "/tmp/.s.ensemble.tsv"},
      {".s.txt", 1, ".s.1.txt", ".s.ensemble.tsv"},
      {"none1", 4, "none1.4", "none1.ensemble.tsv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(model_file_path(c.path, c.k), c.model);
    EXPECT_EQ(ensemble_summary_path(c.path), c.summary);
  }
}
