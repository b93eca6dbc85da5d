// The scripts the -html page inlines, held in the tool itself: 3Dmol.js (the
// npm registry's package, installed into web/node_modules by
// scripts/install-deps.sh) and the page's own script (web/page.js), both
// embedded when the tool is built, so that a page never fetches them.
#pragma once

#include <string_view>

// 3Dmol.js as built from its package; empty when the build found none.
std::string_view viewer_library_script();

// The 3Dmol.js version the tool holds ("" when none).
std::string_view viewer_library_version();

// The page's own script.
std::string_view page_script();
