// A call run in a child process, for library code that may crash or loop
// on damaged input (HDF5 following a reference into a damaged heap): the
// child sends back the bytes the call returns, and a child that dies, or
// does not answer within its time, costs only itself.
#pragma once

#include <functional>
#include <optional>
#include <string>

// The bytes `call` returns, run in a child process; nullopt when the child
// crashed, ended without an answer or ran past `seconds` (it is then
// killed). An exception in `call` is an ending without an answer.
std::optional<std::string> isolated_call(const std::function<std::string()>& call, int seconds);
