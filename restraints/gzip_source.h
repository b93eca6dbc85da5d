// The text of a gzip file (one member or several, as bgzip writes them),
// inflated block by block through zlib: never the whole file in memory.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "restraints/byte_source.h"

// `file` is open and positioned after `prefix`, the bytes already read from
// its start. A truncated or corrupt stream ends the run with a message
// naming `path`.
std::unique_ptr<ByteSource> gzip_source(std::FILE* file, std::string prefix, const std::string& path);
