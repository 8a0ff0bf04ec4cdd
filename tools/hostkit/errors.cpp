/*
 * Gives the text of the exception now being handled, so call it inside a handler.
 */
#include "hostkit/errors.h"

#include <exception>

namespace nodehost {

std::string ThrownText(const std::string& call) {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return call + " threw something that is not an exception";
  }
}

}  // namespace nodehost
