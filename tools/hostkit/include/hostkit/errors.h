// The two ways a command fails: bad usage (exit status 2) and a failure of the
// work itself (exit status 1). Both carry a one-line message.
#pragma once

#include <stdexcept>
#include <string>

namespace nodehost {

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a module throws may be of any type. The text of the exception being
// handled, for use inside a catch: its message, or "CALL threw something that
// is not an exception" for a value of another type (an int, a module's own
// class), where `call` names what was called ("NumPlugs", "a node").
std::string ThrownText(const std::string& call);

}  // namespace nodehost
