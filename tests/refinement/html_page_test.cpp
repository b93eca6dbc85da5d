// Tests of the -html page's writer: the maps' blocks (their number and size
// for short and long chains, the counted pairs summed by cell, the distances
// of the blocks' centroids, by hand), and a page that no name can break: the
// chromosome's name escaped in the text and the data, every script closed
// once; a bead without a weight listed as masked; a count run's mirror image
// overlaid on model 1. The page in a browser: tests/web/.
#include "refinement/html_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/input_files.h"
#include "support/structure_files.h"

namespace {

using structure_files::Bead;
using structure_files::chain_of;
using structure_files::write_to_file;

std::unique_ptr<Double_list> line_of(int n) {
  std::vector<Bead> beads;
  for (int i = 0; i < n; ++i) beads.push_back({double(i), 0, 0});
  return chain_of(beads);
}

TEST(HtmlPage, MapBlocksKeepASideWithin400Cells) {
  struct Case {
    int beads, block, size;
  };
  const Case cases[] = {{1, 1, 1}, {400, 1, 400}, {401, 2, 201}, {801, 3, 267}, {24923, 63, 396}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.beads);
    const PageMaps maps = page_maps(*line_of(c.beads), nullptr);
    EXPECT_EQ(maps.block, c.block);
    EXPECT_EQ(maps.size, c.size);
    EXPECT_EQ(maps.distances.size(), static_cast<std::size_t>(c.size) * (c.size + 1) / 2);
    EXPECT_TRUE(maps.contact_cells.empty());
  }
}

TEST(HtmlPage, CellsSumTheirPairsAndMeasureTheirBlocksCentroids) {
  // 801 beads on the x axis in blocks of 3: block b's centroid is at 3b + 1,
  // the last block (798..800) too.
  const auto chain = line_of(801);
  ContactData contacts;
  contacts.bead_count = 801;
  contacts.pairs = {{0, 1}, {0, 2}, {2, 3}, {3, 5}, {4, 6}, {5, 799}, {0, 800}};
  contacts.counts = {2, 3, 5, 1, 0, 7, 4};  // (4, 6) is not counted
  const PageMaps maps = page_maps(*chain, &contacts);
  const std::vector<double> cells = {0, 0, 5, 0, 1, 5, 0, 266, 4, 1, 1, 1, 1, 266, 7};
  EXPECT_EQ(maps.contact_cells, cells);
  ASSERT_EQ(maps.size, 267);
  auto distance = [&maps](int i, int j) {  // i <= j, row by row
    const std::size_t row_start = static_cast<std::size_t>(i) * maps.size - static_cast<std::size_t>(i) * (i - 1) / 2;
    return maps.distances[row_start + static_cast<std::size_t>(j - i)];
  };
  EXPECT_DOUBLE_EQ(distance(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(distance(0, 1), 3.0);
  EXPECT_DOUBLE_EQ(distance(1, 5), 12.0);
  EXPECT_DOUBLE_EQ(distance(0, 266), 798.0);
  EXPECT_DOUBLE_EQ(distance(266, 266), 0.0);
}

TEST(HtmlPage, NoNameBreaksThePage) {
  const auto chain = line_of(3);
  const Double_list* const models[] = {chain.get()};
  PageContents page;
  page.models = models;
  page.genome.chrom = "a</script><b>\"&";
  page.genome.bin_size = 1000;
  page.genome.weights = {1.5, std::nan(""), 0.5};  // bead 2 masked
  page.command_line = "chromanneal -i '</script>.txt'";
  page.records = {PageModel{"7", {}, 0.0, 0}};
  const std::string text = file_bytes(write_to_file("page.html", [&](OutputFile& f) { write_html_page(page, f); }));
  EXPECT_NE(text.find("<title>chromanneal: a&lt;/script&gt;&lt;b&gt;&quot;&amp;</title>"), std::string::npos);
  EXPECT_NE(text.find("{\"chrom\":\"a\\u003c/script\\u003e\\u003cb\\u003e\\\"\\u0026\""), std::string::npos);
  EXPECT_NE(text.find("<td>chromanneal -i '&lt;/script&gt;.txt'</td>"), std::string::npos);
  // The data block, 3Dmol.js and the page's script: three scripts, each
  // closed once.
  std::size_t opened = 0, closed = 0;
  for (std::size_t at = 0; (at = text.find("<script", at)) != std::string::npos; ++at) ++opened;
  for (std::size_t at = 0; (at = text.find("</script", at)) != std::string::npos; ++at) ++closed;
  EXPECT_EQ(opened, 3u);
  EXPECT_EQ(closed, 3u);
  EXPECT_NE(text.find("\"models\":[[-1,0,0,0,0,0,1,0,0]],\"masked\":[2]"), std::string::npos);
}

TEST(HtmlPage, ACountRunsMirrorImageLiesOnModel1) {
  // A chiral chain and its mirror image (x negated): overlaid on model 1 only
  // where the superposition may reflect.
  const auto chain = chain_of({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {4, 4, 4}, {8, 4, 4}});
  const auto mirror = chain_of({{0, 0, 0}, {-4, 0, 0}, {-4, 4, 0}, {-4, 4, 4}, {-8, 4, 4}});
  const Double_list* const models[] = {chain.get(), mirror.get()};
  for (const bool mirror_allowed : {true, false}) {
    SCOPED_TRACE(mirror_allowed);
    PageContents page;
    page.models = models;
    page.genome.bin_size = 10;
    page.mirror_allowed = mirror_allowed;
    const std::string text =
        file_bytes(write_to_file("mirror.html", [&](OutputFile& f) { write_html_page(page, f); }));
    // Model 1 on its rounded centre (4, 2, 2 from 4, 2.4, 1.6).
    const std::string first = "[-4,-2,-2,0,-2,-2,0,2,-2,0,2,2,4,2,2]";
    const bool overlaid = text.find("\"models\":[" + first + "," + first + "]") != std::string::npos;
    EXPECT_EQ(overlaid, mirror_allowed);
  }
}

}  // namespace
