// The two ways a command fails: bad usage (exit status 2) and a failure of the
// work itself (exit status 1). Both carry a one-line message.
#pragma once

#include <stdexcept>

namespace nodehost {

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace nodehost
