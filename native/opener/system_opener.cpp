#include "opener/system_opener.hpp"

namespace ulmok::opener {

std::string osErrorText(std::string message, long long code) {
  message += " (os error ";
  message += std::to_string(code);
  message += ')';
  return message;
}

}  // namespace ulmok::opener
