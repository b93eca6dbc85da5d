// The one way the tool fails: a fixed message on standard output, a flush,
// exit status 1. Every fatal path of every subsystem goes through here.
#pragma once

#include <string_view>

// Writes `message` exactly as given (callers include any line end the message
// has), flushes standard output and ends the process with exit status 1.
[[noreturn]] void fail(std::string_view message);
