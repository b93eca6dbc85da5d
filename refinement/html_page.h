// The -html page: one self-contained HTML file (it fetches nothing, and opens
// from a file:// path) holding the chain in 3D through the embedded 3Dmol.js
// (page_scripts.h), the contact map the fit used beside the model's distance
// map, the quality figures under them, and the run's command line and seeds.
// The same inputs give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text_sink.h"
#include "refinement/bead_genome.h"
#include "refinement/model_list.h"
#include "refinement/quality_report.h"
#include "restraints/contact_data.h"

// The most cells a side of a map holds: a longer chain is drawn in blocks of
// consecutive beads, as few per block as keep the side within it.
inline constexpr int kMapMostCells = 400;

// A map of `size` cells a side over blocks of `block` beads: the summed counts
// of the counted pairs of each cell (balanced where the contacts are; i <= j,
// sparse), and the distance between the centroids of the blocks of every
// cell (i <= j, row by row).
struct PageMaps {
  int size = 0;
  int block = 1;
  std::vector<double> contact_cells;  // i, j, summed count, ...
  std::vector<double> distances;      // size x (size + 1) / 2 values
};

// The maps of `chain` against `contacts` (none: no contact cell).
PageMaps page_maps(const Double_list& chain, const ContactData* contacts);

// What one model adds to the page's table.
struct PageModel {
  std::string seed;             // the seed's text, as -seed takes it back
  QualityFigures figures;       // of the chain the report describes
  double final_cost = 0.0;
  long long cooling_levels = 0;
};

struct PageContents {
  ModelList models;                // model 1 first; the others superposed onto it
  BeadGenome genome;               // beads whose weight is NaN (masked) are drawn apart
  PageMaps maps;                   // of model 1 against the contacts the fit used
  std::vector<PageModel> records;  // one per model (may be fewer: the table then shows those)
  std::string command_line;
  bool mirror_allowed = false;     // the superposition onto model 1 may reflect (a count run's models)
};

// Appends the page to `out`. The models share one bead count.
void write_html_page(const PageContents& page, TextSink& out);
