// The scripts of the -html page, embedded at build time (see page_scripts.h).
// The build names the files (CHROMANNEAL_PAGE_SCRIPT, and
// CHROMANNEAL_VIEWER_LIBRARY when web/node_modules holds 3Dmol.js); the
// assembler copies their bytes into the tool's read-only data.
#include "refinement/page_scripts.h"

#include <cstddef>

// One embedded file: its bytes between two symbols, a zero byte after them.
#define CHROMANNEAL_EMBED(name, path)                                                                \
  __asm__(".section .rodata\n.global " #name "\n" #name ":\n.incbin \"" path "\"\n.global " #name \
          "_end\n" #name "_end:\n.byte 0\n.previous\n")

extern "C" const char chromanneal_page_script[];
extern "C" const char chromanneal_page_script_end[];
CHROMANNEAL_EMBED(chromanneal_page_script, CHROMANNEAL_PAGE_SCRIPT);

std::string_view page_script() {
  return {chromanneal_page_script, static_cast<std::size_t>(chromanneal_page_script_end - chromanneal_page_script)};
}

#ifdef CHROMANNEAL_VIEWER_LIBRARY
extern "C" const char chromanneal_viewer_library[];
extern "C" const char chromanneal_viewer_library_end[];
CHROMANNEAL_EMBED(chromanneal_viewer_library, CHROMANNEAL_VIEWER_LIBRARY);

std::string_view viewer_library_script() {
  return {chromanneal_viewer_library,
          static_cast<std::size_t>(chromanneal_viewer_library_end - chromanneal_viewer_library)};
}
std::string_view viewer_library_version() { return CHROMANNEAL_VIEWER_LIBRARY_VERSION; }
#else
std::string_view viewer_library_script() { return {}; }
std::string_view viewer_library_version() { return {}; }
#endif
