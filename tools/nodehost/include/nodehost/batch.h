// Requests as JSON Lines, one answer line for each request line, in order:
//   {"node": NAME, "set": {...}, "output": TYPE, "context": {...}, "planetObject": B}
//     answers {"value": V}
//   {"core": {"position": [x, y, z], "area": A}}
//     answers {"value": {"radius", "seaLevel", "height", "slope", "sample"}}
// A line that fails answers {"error": "..."} and the batch goes on; so does a
// line longer than kMaxLineBytes, which is skipped unread, and JSON nested deeper
// than kMaxJsonDepth. A failed read of the input ends the batch with Failure.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "hostkit/planet.h"
#include "hostkit/plugin_host.h"
#include "hostkit/json.h"

namespace nodehost {

inline constexpr std::size_t kMaxLineBytes = std::size_t{16} << 20;

class BatchSession {
 public:
  // The planet and its object are those installed on the core.
  BatchSession(const PluginModule& module, PlanetObject& planetObject)
      : module_(module), planetObject_(planetObject) {}

  // The answer to one request line; `failed` is set when it is an error.
  Json Answer(const std::string& line, bool& failed);
  // Answers every line of `in` on `out`; returns 1 when any line failed or `out`
  // cannot be written, else 0. Throws Failure when `in` cannot be read.
  int Run(std::istream& in, std::ostream& out);

 private:
  Json AnswerNode(Json& request);
  Json AnswerCore(const Json& request);

  const PluginModule& module_;
  PlanetObject& planetObject_;
};

}  // namespace nodehost
