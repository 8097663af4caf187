// Entry point: hands the argument vector to the run driver.
#include "run/run_tool.h"

#include <string>
#include <vector>

#ifdef _WIN32
#include "characters/utf16.h"

// Windows hands the arguments over in UTF-16; the tool holds them as UTF-8,
// so that no character of a path is lost or replaced by a look-alike.
int wmain(int argc, wchar_t **argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    arguments.push_back(utf8_from_wide(argv[i]));
  }
  return run_tool(arguments);
}
#else
int main(int argc, char **argv) {
  return run_tool(std::vector<std::string>(argv, argv + argc));
}
#endif
