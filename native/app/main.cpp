// The process entry of Ulmok OS.
#include "app/lib/run.hpp"

int main() {
  ulmok::app::run();
  return 0;
}
