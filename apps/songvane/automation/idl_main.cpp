// songvane-idl: prints the automation library as IDL text on standard output.
#include <cstring>
#include <iostream>

#include "songvane/automation.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    (help ? std::cout : std::cerr)
        << "usage: songvane-idl\nPrints the automation library as IDL text on standard output.\n";
    return help ? 0 : 2;
  }
  std::cout << songvane::automation::LibraryIdl();
  return std::cout.good() ? 0 : 1;
}
