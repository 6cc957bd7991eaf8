// The process entry of Ulmok OS.
#include "src/lib/run.hpp"

int main() {
  ulmok::app::run();
  return 0;
}
