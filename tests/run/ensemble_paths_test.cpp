// Tests of the ensemble's file names: the model number goes before the file
// name's last extension, never into a folder's name or a leading dot.
#include <gtest/gtest.h>

#include <string>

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
    // The name of model k's file gives k back.
    const std::string model = c.model;
    EXPECT_EQ(model_number(c.path, model.substr(model.find_last_of('/') + 1), c.k), c.k);
  }
}

TEST(EnsemblePaths, ANameIsAModelsOnlyWithItsNumberInRange) {
  struct Case {
    const char* path;
    const char* name;
    int models;
    int k;  // 0: no model's file
  };
  const Case cases[] = {
      {"s.txt", "s.2.txt", 2, 2},      {"s.txt", "s.3.txt", 2, 0},   {"s.txt", "s.0.txt", 9, 0},
      {"s.txt", "s.02.txt", 9, 0},     {"s.txt", "s..txt", 9, 0},    {"s.txt", "s.txt", 9, 0},
      {"s.txt", "s.1x.txt", 19, 0},    {"s.txt", "t.1.txt", 9, 0},   {"d/s", "s.7", 7, 7},
      {"s", "s.2147483647", 2147483647, 2147483647},                 {"s", "s.99999999999", 2147483647, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.name);
    EXPECT_EQ(model_number(c.path, c.name, c.models), c.k);
  }
}
