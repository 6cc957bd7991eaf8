#include "support/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace ulmok {

void fatal(std::string_view report) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(report.size()), report.data());
  std::fflush(stderr);
  // Other threads (the worker pool, the engine's) may still run: leave
  // without running static destructors under their feet.
  std::_Exit(kFatalExitStatus);
}

}  // namespace ulmok

#if defined(_WIN32) && defined(__GLIBCXX__)
// Windows programs link the C++ library statically. Its default handler of
// std::terminate names the exception's type, and carries a demangler of some
// 45 KB to do so; this definition is linked before the library is searched
// and takes its place, reporting the exception's text without the type.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  static bool reported = false;
  if (!reported) {
    reported = true;
    if (const std::exception_ptr current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "terminate called after throwing an exception: %s\n", error.what());
      } catch (...) {
        std::fprintf(stderr, "terminate called after throwing an exception\n");
      }
    } else {
      std::fprintf(stderr, "terminate called without an active exception\n");
    }
  }
  std::abort();
}
}  // namespace __gnu_cxx
#endif
