// Entry point: hands the argument vector to the run driver.
#include "run/run_tool.h"

#include <string>
#include <vector>

int main(int argc, char **argv) {
  return run_tool(std::vector<std::string>(argv, argv + argc));
}
