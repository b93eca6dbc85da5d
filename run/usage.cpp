// The usage text and version line (see usage.h). The version comes from the
// build (CMake's project version).
#include "run/usage.h"

#include <cstring>

#ifndef CHROMANNEAL_VERSION
#error "CHROMANNEAL_VERSION is set by the build"
#endif

// Supplies the fixed help text, the version line and an exact-match search of the command line.
// The three functions share no state and need no order of calls: two hand back text for the caller
// to print, and the third tells the caller whether a given word was typed. Nothing here prints,
// exits or parses option values, so acting on the answers is left to the caller.
const char* usage_text() {
  // The raw string keeps each line break, quote and leading space as typed, so the column
  // alignment below is what the user sees. It starts right after the opening parenthesis, which
  // avoids a blank first line, and ends at the first closing parenthesis followed directly by a
  // double quote; that pair must not appear inside the text. Defaults are typed by hand, not read
  // from the settings, so a changed default has to be edited here too. The pointer refers to
  // static storage: callers must not free or modify it.
  return R"(chromanneal: a 3D model of a chromosome from Hi-C contacts, by simulated
annealing of a bead chain on a cubic lattice.

Usage: chromanneal -i CONTACTS [-res MB] [-o STRUCTURE] [OPTION VALUE]...
       chromanneal -h | --help | --version

Every option takes exactly the next word as its value. A later value replaces
an earlier one, words that are no option are skipped, and the last word is
never read as an option. Integers convert as atoi does, reals as atof does.

Option     Kind     Default      Meaning
Input
  -i       path     (required)   the Hi-C contacts file (formats below)
  -chrom   name     (none)       the chromosome to fold from a pairs or cooler
                                 file (may be left out when the file holds
                                 one); with plain contacts it only names the
                                 chromosome in -pdb, -cif and -table
  -i2      path     none         accepted, no effect
  -l       integer  0            accepted, no effect (the bead count comes from
                                 the contacts)
Resolution
  -res     real     0.5          target resolution in Mb, the bin size; below
                                 0.5 the run has two stages
Annealing
  -t       real     10           start temperature of the cooling (x 0.9 a
                                 level)
  -cost    integer  0            1: cool with the restraint cost and print it
                                 at each level; otherwise the pair potential
  -delta0  real     8            contact distance in lattice units; depth scale
                                 of the pair potential
  -d1      real     8            longest link a move may leave to a chain
                                 neighbour
  -seed    integer  time of day  seed of the run's random generator
  -models  integer  1            models K of an ensemble, from the seeds s to
                                 s+K-1 (-o out.txt writes out.1.txt, ...)
  -threads integer  1            models folded at once, one thread each; 0 =
                                 every core
Restraint cost
  -theta1  real     0.7          delta threshold between near and far pairs
  -mu2     real     2            spread of the delta matrix, in squared bins
  -mu1     real     20           width of the near-pair well
  -beta    real     1            depth of the near-pair well
  -rho     real     1            shift of the far-pair distance
  -tau     real     1            height of the far-pair step
  -phi     real     0.1          scale of the far-pair step
  -counts  0|1      0            1 = count-aware cost: contact counts weigh the
                                 pairs
  -alpha   real     1/3          exponent of the wish distance (count-aware
                                 cost)
  -w0      real     0.1          weight of observed zeros (count-aware cost)
Two-stage runs
  -stages  1|2      2            1 = fold in one stage at -res; 2 = below 0.5
                                 Mb anneal at 500 kb, expand, fine-tune
  -e       real     0.12         expansion index: scale of the expanded chain
  -t2      real     0.1          temperature of the fine-tuning
  -times   integer  5            fine-tuning moves per high-resolution bead
Outputs
  -o       path     none1        the structure file: the chain's coordinates,
                                 one bead a line
  -pdb     path     (none)       PDB file of the chain: one atom per bead,
                                 CONECT along the chain, REMARKs giving
                                 chromosome and bin size (at most 99999 beads,
                                 coordinates up to 9999.999)
  -cif     path     (none)       mmCIF file of the chain, any bead count, with
                                 every bead's chromosome, start and end
                                 (_chromanneal_bead)
  -table   path     (none)       tab-separated bead table: chrom start end x y
                                 z, bead k covering (k-1)*bin to k*bin bp
  -report  path     (none)       JSON quality report of the run
  -o2      path     none2        accepted, no effect
  -o3      path     none3        accepted, no effect

Every run also writes delta_matrix_out, the annealed chain's delta matrix, in
the working directory, and prints its progress on standard output.

Input formats (told by the file's content, plain or gzip-compressed text)
  plain contacts  one contact a line: two positions in bp, then optional
                  further numbers (the third one a count), separated by blanks
                  or tabs; no header
  4DN pairs       a .pairs or .pairs.gz file starting "## pairs format v1.0":
                  the contacts of -chrom with itself, one each
  cooler          a .cool file, or an .mcool at the resolution -res (or one
                  that divides it): the pixels of -chrom with itself

Errors are one line on standard output and exit status 1.)";
}

// The left operand is made a std::string because two string literals cannot be joined with +. The
// macro has to expand to a quoted string: with "1.2.3" the result is "chromanneal 1.2.3", without
// a line end, while a bare 1.2.3 would not compile. The check above proves just that the macro is
// defined, not its form.
std::string version_line() { return std::string("chromanneal ") + CHROMANNEAL_VERSION; }

// A linear scan that stops at the first match and ignores the role a word plays: for the words
// "chromanneal -o -h", a search for "-h" compares "-o", then "-h", and returns true, although "-h"
// stands where a value would.
bool has_word(int argc, const char* const* argv, const char* word) {
  // Starting at 1 skips the tool's name; with argc of 0 or 1 the loop body never runs and the
  // answer is false.
  for (int i = 1; i < argc; ++i) {
    // strcmp compares whole words and respects case, so "-help" or "-H" does not match "-h". Both
    // arguments must be non-null, terminated strings.
    if (std::strcmp(argv[i], word) == 0) return true;
  }
  return false;
}
