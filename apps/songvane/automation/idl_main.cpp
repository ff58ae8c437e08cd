// songvane-idl: prints the automation library as IDL text on standard output.
#include <iostream>

#include "songvane/automation.h"

int main() {
  std::cout << songvane::automation::LibraryIdl();
  return std::cout.good() ? 0 : 1;
}
