// The run driver: one run from the argument vector to the exit status.
#pragma once
#include <string>
#include <vector>

// Performs the run for `arguments`, program path first, and returns 0. Every
// other end of a run goes through fatal_error.
int run_tool(const std::vector<std::string> &arguments);
