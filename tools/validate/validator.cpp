/*
 * Runs the open check and evaluates a module's nodes for it, turning what goes wrong into failures
 * of that check. Begin reseeds the random numbers, starts the clock and sets the crash note; End
 * clears the note and reports the time taken. Create and EvalOne call the module inside Guarded,
 * so an exception becomes a reported failure, while the phase or output noted beforehand tells the
 * crash report where the process died.
 */
#include "validator.h"

#include "guarded_eval.h"

#include <exception>
#include <mutex>

#include "hostkit/messages.h"
#include "hostkit/outputs.h"

namespace nodehost::validate {

std::uint64_t CheckSeed(std::uint64_t seed, std::string_view id) {
  std::uint64_t hash = 14695981039346656037ULL;
  // Written out since std::hash may differ between standard libraries, and the same seed would
  // then give other choices.
  for (unsigned char c : id) hash = (hash ^ c) * 1099511628211ULL;
  return seed ^ hash;
}

Plugin* Keep(Plugin* factory) {
  static std::mutex mutex;
  // Never destroyed, so that the factories stay reachable to the very end.
  static auto* const kept = new std::vector<Plugin*>;
  // A null is handed back without being stored, so a caller can pass on whatever the module gave.
  if (factory != nullptr) {
    const std::lock_guard lock(mutex);
    kept->push_back(factory);
  }
  return factory;
}

std::string With(const std::string& values, const FunContext& context) {
  const std::string c = Describe(context);
  return c.empty() ? values : values + "; " + c;
}

// The options and the report are held by reference and must outlive the validator.
Validator::Validator(const ValidateOptions& runOptions, Report& runReport)
    : options(runOptions), report(runReport), s(runOptions.strictness), rng(runOptions.seed) {}

void Validator::Begin(const std::string& id, const std::string& name) {
  check_ = name;
  failures_ = 0;
  rng = Rng(CheckSeed(options.seed, id));
  started_ = std::chrono::steady_clock::now();
  NoteCase(name, {}, {});
  report.Begin(id, name);
}

void Validator::Fail(const std::string& detail) {
  ++failures_;
  report.Fail(detail);
}

void Validator::Count(int more) {
  if (more <= 0) return;
  failures_ += more;
  report.Count(more);
}

void Validator::Note(const std::string& text) { report.Note(text); }

void Validator::End() {
  // From here on an exit is no longer blamed on this check, as OnExit does nothing while the note
  // is empty.
  ClearNote();
  report.End(std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count());
}

Node Validator::Create(const NodeType& type) {
  std::string error;
  Plugged* plugged = nullptr;
  if (!Guarded([&] { plugged = InPhase("making a node", [&type] { return type.factory->CreateNode(); }); }, error)) {
    Fail(Quoted(type.name) + ": CreateNode " + error);
    return nullptr;
  }
  auto* node = dynamic_cast<Function*>(plugged);
  if (node == nullptr) {
    // Casting a null gives null, so both cases arrive here; deleting a null does nothing.
    Destroy()(plugged);
    Fail(Quoted(type.name) + ": CreateNode gave " + (plugged == nullptr ? "null" : "something that is no Function"));
  }
  return Node(node);
}

bool Validator::EvalAll(Function& node, const std::string& name, FunContext* context, bool reverse, Outputs& out,
                        const std::string& values) {
  for (std::size_t k = 0; k < kOutputCount; ++k) {
    // Results are stored by output and not by turn, so a reversed run can be compared slot by slot
    // with a forward one. Four outputs would be visited as 3, 2, 1, 0.
    const std::size_t i = reverse ? kOutputCount - 1 - k : k;
    const OutputType type = kOutputTypes[i];
    if (!EvalOne(node, name, type, context, out[i], values)) return false;
  }
  NoteOutput(nullptr);
  return true;
}

bool Validator::EvalOne(Function& node, const std::string& name, OutputType type, FunContext* context, Value& out,
                        const std::string& values) {
  NoteOutput(OutputTypeName(type));
  std::string error;
  GuardedValue guarded;
  if (!Guarded([&] { guarded = EvaluateGuarded(node, type, context); }, error)) {
    Fail(Quoted(name) + " " + OutputTypeName(type) + " output " + error + "; " + values);
    return false;
  }
  if (!guarded.fault.empty()) {
    Fail(Quoted(name) + " " + guarded.fault + "; " + values);
    return false;
  }
  // Reached only on success; after a failure the caller's value is untouched.
  out = std::move(guarded.value);
  return true;
}

void Validator::Compare(const NodeType& type, const Outputs& a, const char* aWhat, const Outputs& b,
                        const char* bWhat, const std::string& values) {
  for (std::size_t i = 0; i < kOutputCount; ++i) {
    if (SameBits(a[i], b[i])) continue;
    Fail(Quoted(type.name) + " " + OutputTypeName(kOutputTypes[i]) + " output: " + ValueText(a[i], b[i]) + " " +
         aWhat + ", " + ValueText(b[i], a[i]) + " " + bWhat + "; " + values);
    // One failure per comparison, however many outputs differ.
    return;
  }
}

}  // namespace nodehost::validate
