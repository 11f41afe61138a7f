// Built against the installed headers and library: proves they are complete.
#include <zorfoundation.h>

#include <cstdio>

int main() {
  UTF16String text = baltrun::utility::UTF8to16("zorfoundation");
  if (baltrun::utility::UTF16to8(text) != "zorfoundation") return 1;
  std::puts("consumer: linked and ran against the installed zorfoundation");
  return 0;
}
