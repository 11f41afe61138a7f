// zor — the library in a person's hands.
#include <zorfoundation.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::puts("usage: zor demo");
    return argc < 2 ? 2 : 0;
  }
  if (std::strcmp(argv[1], "demo") == 0) {
    std::puts("zorfoundation demo: the library is loaded.");
    return 0;
  }
  std::fprintf(stderr, "zor: unknown command '%s'\n", argv[1]);
  return 2;
}
