// Copies a file through the C library in blocks of 64 KiB and does nothing
// else: the floor that the tool's Windows program is measured against, built
// by the same compiler and started the same way.
#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fputs("usage: tarnwick_plain_copy INPUT OUTPUT\n", stderr);
    return 2;
  }
  std::FILE *input = std::fopen(argv[1], "rb");
  std::FILE *output = std::fopen(argv[2], "wb");
  if (!input || !output) {
    std::perror("open");
    return 1;
  }
  std::vector<char> block(64 * 1024);
  std::size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), input)) > 0) {
    if (std::fwrite(block.data(), 1, got, output) != got) {
      std::perror("write");
      return 1;
    }
  }
  if (std::ferror(input) || std::fclose(output) != 0) {
    std::perror("copy");
    return 1;
  }
  std::fclose(input);
  return 0;
}
