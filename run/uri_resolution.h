// The resolution of a cooler URI (`-i x.mcool::resolutions/10000`): the bin
// size of the group it names becomes -res when the command line sets none.
#pragma once

#include "run/settings.h"

// Whether the scan of the command line set -res (a word "-res" with a word
// after it, as parse_command_line reads them).
bool sets_resolution(int argc, const char* const* argv);

// When the contacts path names a cooler group and `resolution_set` is false,
// -res becomes the group's bin size in Mb. Fails as the cooler reader does
// on a file or group it cannot read.
void take_uri_resolution(Settings& settings, bool resolution_set);
