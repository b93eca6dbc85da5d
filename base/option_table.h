// The table of the command line's option words: for each one its word, the
// field of the run settings it sets, how its value word is read, its default
// and its meaning, grouped as the help lists them. The run settings and their
// scan (run/settings), the defaults of the records the layers below take
// (namespace option_default) and the help (run/usage) are all made from it,
// so a new option word is one row here. Data only: nothing is read or run.
#pragma once

#include <optional>
#include <string>

// How a value word is read (run/settings.cpp).
enum class OptionKind {
  text,        // the word itself
  integer,     // as atoi reads it: blanks, a sign, digits up to any other character; no digits give 0
  real,        // as atof reads it: no number gives 0
  resolution,  // as atof reads it, or a number and a unit: bp, kb or Mb (10kb, 10000bp, 0.01Mb)
  whole,       // a whole number and nothing else, within a 32-bit integer; any other word is refused
  finite,      // a finite real number and nothing else; any other word (nan, inf, 2x) is refused
};

// SECTION(title): a heading of the help.
// OPTION(word, field, type, kind, shown kind, default, shown default, meaning):
//   `field` of the run settings has C++ type `type` and starts as `default`;
//   the help shows the kind and the default as given (an empty shown default:
//   the default's own text, or "(none)" for an empty text) and the meaning
//   wrapped to its column.
// The scan compares whole words, so the order of the rows is the help's.
#define CHROMANNEAL_OPTIONS(SECTION, OPTION)                                                                          \
  SECTION("Input")                                                                                                    \
  OPTION("-i", contacts_path, std::string, text, "path", "none", "(required)",                                        \
         "the Hi-C contacts file (formats below)")                                                                    \
  OPTION("-chrom", chrom, std::string, text, "name", "", "",                                                          \
         "the chromosome to fold from a pairs, cooler, HiC-Pro or .hic file (may be left out when the file holds "    \
         "one); all, or a comma list, folds those chromosomes of a cooler or pairs file together (with -counts 1); "\
         "with plain contacts it only names the chromosome in -pdb, -cif and -table")                      \
  OPTION("-i2", contacts_path2, std::string, text, "path", "none", "", "accepted, no effect")                         \
  OPTION("-l", length, int, integer, "integer", 0, "",                                                                \
         "accepted, no effect (the bead count comes from the contacts)")                                              \
  OPTION("-bed", bed_path, std::string, text, "path", "", "",                                                        \
         "the bins (chromosome start end index) of a HiC-Pro matrix; without it X_abs.bed beside X.matrix")          \
  SECTION("Resolution")                                                                                               \
  OPTION("-res", resolution, double, resolution, "real", 0.5, "",                                                     \
         "target resolution in Mb, the bin size (or with a unit: 10kb, 10000bp, 0.01Mb); below 0.5 the run has "      \
         "two stages")                                                                                                \
  SECTION("Annealing")                                                                                                \
  OPTION("-t", temperature, double, real, "real", 10.0, "", "start temperature of the cooling (x 0.9 a level)")       \
  OPTION("-cost", cost, int, integer, "integer", 0, "",                                                               \
         "1: cool with the restraint cost and print it at each level; otherwise the pair potential")                  \
  OPTION("-delta0", delta0, double, real, "real", 8.0, "",                                                            \
         "contact distance in lattice units; depth scale of the pair potential")                                      \
  OPTION("-d1", d1, double, real, "real", 8.0, "", "longest link a move may leave to a chain neighbour")              \
  OPTION("-seed", seed, std::optional<int>, whole, "integer", std::nullopt, "time of day",                            \
         "seed of the run's random generator")                                                                        \
  OPTION("-models", models, int, whole, "integer", 1, "",                                                             \
         "models K of an ensemble, from the seeds s to s+K-1 (-o out.txt writes out.1.txt, ...)")                     \
  OPTION("-threads", threads, int, whole, "integer", 1, "",                                                           \
         "models folded at once, one thread each; 0 = every core")                                                    \
  SECTION("Restraint cost")                                                                                           \
  OPTION("-theta1", theta1, double, real, "real", 0.7, "", "delta threshold between near and far pairs")              \
  OPTION("-mu2", mu2, double, real, "real", 2.0, "", "spread of the delta matrix, in squared bins")                   \
  OPTION("-mu1", mu1, double, real, "real", 20.0, "", "width of the near-pair well")                                  \
  OPTION("-beta", beta, double, real, "real", 1.0, "", "depth of the near-pair well")                                 \
  OPTION("-rho", rho, double, real, "real", 1.0, "", "shift of the far-pair distance")                                \
  OPTION("-tau", tau, double, real, "real", 1.0, "", "height of the far-pair step")                                   \
  OPTION("-phi", phi, double, real, "real", 0.1, "", "scale of the far-pair step")                                    \
  OPTION("-counts", counts, int, whole, "0|1", 0, "", "1 = count-aware cost: contact counts weigh the pairs")         \
  OPTION("-alpha", alpha, double, finite, "real", 1.0 / 3.0, "1/3",                                                   \
         "exponent of the wish distance (count-aware cost)")                                                          \
  OPTION("-w0", w0, double, finite, "real", 0.1, "", "weight of observed zeros (count-aware cost)")                   \
  OPTION("-balance", balance, std::optional<std::string>, text, "word", std::nullopt, "weights/ice",                \
         "balancing of the counts (count-aware cost): none = raw counts, weights = the cooler file's weight "         \
         "column, ice = iterative correction of the contacts read, fit = each bin's visibility fitted with a chain, "  \
         "KR, VC, VC_SQRT, SCALE = the .hic file's "                                                                  \
         "normalization vector; by default weights where the file has them, else ice, and the raw counts where the " \
         "contacts are too sparse")                                                                                   \
  SECTION("Two-stage runs")                                                                                           \
  OPTION("-stages", stages, int, whole, "1|2", 2, "",                                                                 \
         "1 = fold in one stage at -res; 2 = below 0.5 Mb anneal at 500 kb, expand, fine-tune")                       \
  OPTION("-e", expansion_index, double, real, "real", 0.12, "", "expansion index: scale of the expanded chain")       \
  OPTION("-t2", fine_temperature, double, real, "real", 0.1, "", "temperature of the fine-tuning")                    \
  OPTION("-times", times, int, integer, "integer", 5, "", "fine-tuning moves per high-resolution bead")               \
  SECTION("Whole genomes")                                                                                            \
  OPTION("-nucleus", nucleus, double, finite, "real", 0.0, "compact",                                                 \
         "radius of the soft sphere that holds a genome (-chrom all or a comma list, with -counts 1), in lattice "   \
         "units; by default that of a compact chain: delta0 x (3 N / 4 pi)^(1/3) for N beads")                       \
  SECTION("Outputs")                                                                                                  \
  OPTION("-o", output_path, std::string, text, "path", "none1", "",                                                   \
         "the structure file: the chain's coordinates, one bead a line")                                              \
  OPTION("-pdb", pdb_path, std::string, text, "path", "", "",                                                         \
         "PDB file of the chain, centred on its beads: one atom per bead, CONECT along the chain, REMARKs giving "    \
         "chromosome and bin size (at most 99999 beads)")                                                             \
  OPTION("-cif", cif_path, std::string, text, "path", "", "",                                                         \
         "mmCIF file of the chain, centred on its beads, any bead count, with the bonds along the chain and every "   \
         "bead's chromosome, start and end (_chromanneal_bead)")                                                      \
  OPTION("-table", table_path, std::string, text, "path", "", "",                                                     \
         "tab-separated bead table: chrom start end x y z, bead k covering (k-1)*bin to k*bin bp")                    \
  OPTION("-report", report_path, std::string, text, "path", "", "", "JSON quality report of the run")                 \
  OPTION("-html", html_path, std::string, text, "path", "", "",                                                       \
         "one HTML page that opens offline: the chain in 3D, the contact and distance maps, the run's figures")       \
  OPTION("-deltafile", delta_file, int, whole, "0|1", 0, "",                                                          \
         "1 = count runs (-counts 1) compute and write delta_matrix_out too; they skip it otherwise, as their cost "  \
         "never reads it (other runs always write it)")                                                               \
  OPTION("-o2", output_path2, std::string, text, "path", "none2", "", "accepted, no effect")                          \
  OPTION("-o3", output_path3, std::string, text, "path", "none3", "", "accepted, no effect")

// The defaults of the table by field name (option_default::delta0 is -delta0's),
// for the records of the layers below the run settings.
namespace option_default {
#define CHROMANNEAL_DEFAULT_SECTION(title)
#define CHROMANNEAL_DEFAULT(word, field, type, kind, shown_kind, value, shown, meaning) \
  inline constexpr auto field = value;
CHROMANNEAL_OPTIONS(CHROMANNEAL_DEFAULT_SECTION, CHROMANNEAL_DEFAULT)
#undef CHROMANNEAL_DEFAULT
#undef CHROMANNEAL_DEFAULT_SECTION
}  // namespace option_default

// The option words, in the table's order.
#define CHROMANNEAL_WORD_SECTION(title)
#define CHROMANNEAL_WORD(word, field, type, kind, shown_kind, value, shown, meaning) word,
inline constexpr const char* kOptionWords[] = {CHROMANNEAL_OPTIONS(CHROMANNEAL_WORD_SECTION, CHROMANNEAL_WORD)};
#undef CHROMANNEAL_WORD
#undef CHROMANNEAL_WORD_SECTION
