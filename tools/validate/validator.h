// What every check of a run shares: the options, what the set-up learnt of the
// module (its exports, its factories and the node types it could describe), the
// check that is open and its failures, and the ways of making and evaluating
// nodes that note what they do for the crash report. The checks themselves live
// in one file per family; the table in check_table.cpp runs them.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "hostkit/outputs.h"
#include "standin/plugin_module.h"
#include "validate/promises.h"
#include "validate/validate.h"
#include "validate/validate_cases.h"
#include "validate/validate_crash.h"
#include "validate/validate_report.h"
#include "vorn/function.h"

namespace nodehost::validate {

inline constexpr std::size_t kOutputCount = std::size(kOutputTypes);
using Outputs = std::array<Value, kOutputCount>;

// Runs `step` under the phase note `phase`, so that a crash in it says what the
// thread was doing, and gives back what the step gives.
template <class Step>
auto InPhase(const char* phase, Step&& step) {
  NotePhase(phase);
  if constexpr (std::is_void_v<decltype(step())>) {
    step();
    NotePhase(nullptr);
  } else {
    auto result = step();
    NotePhase(nullptr);
    return result;
  }
}

// Deletes a node or a factory's product, noted, so that a crash in a destructor
// says so.
struct Destroy {
  template <class T>
  void operator()(T* object) const {
    InPhase("destroying a node", [object] { delete object; });
  }
};
using Node = std::unique_ptr<Function, Destroy>;

// Every factory the validator obtains stays alive for the life of the process,
// as a host keeps its factories: the interface has no destructor to call.
Plugin* Keep(Plugin* factory);

// Calls `call`, turning what it throws into `error` ("threw \"TEXT\""); false
// where it threw.
template <class Call>
bool Guarded(Call&& call, std::string& error) {
  try {
    call();
    return true;
  } catch (const std::exception& e) {
    error = std::string("threw \"") + e.what() + "\"";
  } catch (...) {
    error = "threw";
  }
  return false;
}

// One factory as the set-up found it.
struct FactoryFact {
  int index = 0;
  Plugin* factory = nullptr;  // null where Plugin(index) gave none
  std::string name;
  std::uint32_t typeId = 0;
  // What went wrong asking the factory for its name or identifier; such a
  // factory has no node type.
  std::string error;
  // Why its nodes could not be described, where they could not.
  std::string undescribed;
};

// A node type the checks of the nodes run on: a factory whose nodes the set-up
// made and described.
struct NodeType {
  int index = 0;
  Plugin* factory = nullptr;
  std::string name;
  std::vector<ParamInfo> params;
};

// What loading and describing the module found, once per process.
struct ModuleFacts {
  bool loaded = false;
  std::string loadError;
  standin::PluginExports exports;
  int count = 0;  // what NumPlugs answered
  std::string countError;
  std::vector<FactoryFact> factories;
  std::vector<NodeType> types;
};

class Validator {
 public:
  Validator(const ValidateOptions& options, Report& report);

  // Loads the module and describes its node types (module_setup.cpp). Reports
  // nothing: the checks judge what it found.
  void Setup();

  const ValidateOptions& options;
  Report& report;
  const int s;  // the strictness
  ModuleFacts module;
  // What the module promises of its nodes' outputs (its rules file).
  Promises promises;
  Rng rng;

  // --- The open check -----------------------------------------------------------
  // Opens a check: its seed comes from the run's seed and the id, so that a
  // check alone repeats what it did in the whole run.
  void Begin(const std::string& id, const std::string& name);
  void Fail(const std::string& detail);
  // Failures counted but not shown.
  void Count(int more);
  void Note(const std::string& text);
  void End();
  int Failures() const { return failures_; }
  const std::string& CheckName() const { return check_; }

  // --- Nodes and evaluation ---------------------------------------------------
  // A new node of `type`, or null, reported, where the factory gives none.
  Node Create(const NodeType& type);
  // Every output, in interface order or in reverse. False where one threw,
  // which is reported.
  bool EvalAll(Function& node, const std::string& name, FunContext* context, bool reverse, Outputs& out,
               const std::string& values);
  // One output, into a guarded slot (guarded_eval.h). False where it threw,
  // wrote past the output or left it unwritten, which is reported.
  bool EvalOne(Function& node, const std::string& name, OutputType type, FunContext* context, Value& out,
               const std::string& values);
  // Reports the first output that differs between two evaluations.
  void Compare(const NodeType& type, const Outputs& a, const char* aWhat, const Outputs& b, const char* bWhat,
               const std::string& values);

 private:
  std::string check_;
  int failures_ = 0;
  std::chrono::steady_clock::time_point started_;
};

// The seed of one check's random choices: the run's seed and the check's id, so
// that a check alone repeats what it did in the whole run.
std::uint64_t CheckSeed(std::uint64_t seed, std::string_view id);

// "VALUES; CONTEXT", or the values alone for the default context.
std::string With(const std::string& values, const FunContext& context);

// The check families (one file each): each takes the validator, and the node
// type for the checks of a node.
void CheckExports(Validator& v, const NodeType*);
void CheckFactories(Validator& v, const NodeType*);
void CheckOutsideRange(Validator& v, const NodeType*);
void CheckIndependentFactories(Validator& v, const NodeType*);
void CheckNodesMatchFactories(Validator& v, const NodeType*);
void CheckHostileValues(Validator& v, const NodeType* type);
void CheckRandomValues(Validator& v, const NodeType* type);
void CheckPromises(Validator& v, const NodeType* type);
void CheckState(Validator& v, const NodeType* type);
void CheckNodeLife(Validator& v, const NodeType*);
void CheckThreads(Validator& v, const NodeType*);

}  // namespace nodehost::validate
