// What the opener asks of the operating system: open a target with the default handler
// or a named program, and show items selected in the file manager.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "opener/reveal.hpp"
#include "support/result.hpp"

namespace ulmok::opener {

enum class TargetKind { Url, Path };

class SystemOpener {
 public:
  virtual ~SystemOpener() = default;

  // Errors are the system's message followed by " (os error N)".
  virtual Result<void> openDefault(const std::string& target, TargetKind kind) = 0;
  // Starts `program` with `target` as its one argument.
  virtual Result<void> openWith(const std::string& target, const std::string& program) = 0;
  // One file-manager window per group, its items selected. Groups are never empty.
  virtual Result<void> reveal(const std::vector<RevealGroup>& groups) = 0;
};

// The platform's own openers.
std::unique_ptr<SystemOpener> createSystemOpener();

// "<message> (os error <code>)".
std::string osErrorText(std::string message, long long code);

}  // namespace ulmok::opener
