// The checks of the module as a whole: its exports and its registry of
// factories, judged on what the set-up found and on calls of their own.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>

#include "hostkit/messages.h"
#include "hostkit/numbers.h"
#include "hostkit/plugin_host.h"
#include "validator.h"

namespace nodehost::validate {

namespace {

std::string Which(const FactoryFact& fact) { return "factory " + std::to_string(fact.index) + " " + Quoted(fact.name); }

// The first line of a module's text, or why there is none.
const char* Answer(const char* (*call)(), std::string& error) {
  // Null with an empty error means that the call itself gave null; null with an error text means
  // that the call failed. CheckExports reports the two differently.
  const char* text = nullptr;
  Guarded([&] { text = call(); }, error);
  return text;
}

// What is wrong with the Version a module answers: it is what the host shows
// and compares, so it is finite, above 0 and the same as the major and minor
// number of VersionString ("v3.0.0" and 3.0); "" where nothing is.
std::string VersionProblem(float number, const char* text) {
  const std::string shown = "Version gave " + FloatText(number);
  constexpr const char* kDouble = ": a double returned where the host reads a float looks like this";
  if (!std::isfinite(number) || !(number > 0.0f)) return shown + ", not a finite number above 0" + kDouble;
  // A null text leaves nothing to compare with, and CheckExports reports it by itself.
  if (text == nullptr) return {};
  const char* at = text + (text[0] == 'v' || text[0] == 'V' ? 1 : 0);
  const char* end = at + std::strlen(at);
  // The major and the minor number, as a decimal text of their own.
  const char* dot = std::find(at, end, '.');
  // The number ends at the first character after the dot that is no digit: v3.1.2 gives 3.1 and
  // 3.0b gives 3.0. Without a dot the whole rest is taken, so v3 gives 3.
  const char* minorEnd = dot == end ? end : std::find_if(dot + 1, end, [](char c) { return c < '0' || c > '9'; });
  const std::string majorMinor(at, minorEnd);
  // Parsed straight to float so that the exact comparison below works: 3.1 read as a double would
  // not equal the float 3.1. from_chars also ignores the locale, so the dot is always the decimal
  // point.
  float expected = 0.0f;
  const auto [stop, error] = std::from_chars(majorMinor.data(), majorMinor.data() + majorMinor.size(), expected);
  // A text that is not wholly a number, such as beta, says nothing about the Version and is not
  // counted as a problem.
  if (error != std::errc() || stop != majorMinor.data() + majorMinor.size()) return {};
  if (expected == number) return {};
  return shown + " where VersionString " + Quoted(text) + " says " + majorMinor + kDouble;
}

}  // namespace

void CheckExports(Validator& v, const NodeType*) {
  v.Begin("exports", "exports: the module loads and answers its five exports");
  const ModuleFacts& m = v.module;
  // Without a loaded module there are no exports to call, so the load error is the only result.
  if (!m.loaded) {
    v.Fail(m.loadError);
    return v.End();
  }
  std::string aboutError, versionError;
  const char* about = Answer(m.exports.aboutString, aboutError);
  const char* version = Answer(m.exports.versionString, versionError);
  if (!aboutError.empty()) v.Fail("AboutString " + aboutError);
  else if (about == nullptr) v.Fail("AboutString gave null");
  if (!versionError.empty()) v.Fail("VersionString " + versionError);
  else if (version == nullptr) v.Fail("VersionString gave null");
  else v.report.Version(version);
  float number = 0.0f;
  std::string numberError;
  if (!Guarded([&] { number = m.exports.version(); }, numberError)) v.Fail("Version " + numberError);
  // The note needs all three answers; strcspn cuts the about text at its first line break, or
  // takes all of it if there is none.
  if (about != nullptr && version != nullptr && numberError.empty())
    v.Note(std::string(about, std::strcspn(about, "\n")) + " " + version + " (" + FloatText(number) + ")");
  // This runs even where VersionString gave null: the number is then only tested for being finite
  // and above 0.
  if (numberError.empty()) {
    const std::string broken = VersionProblem(number, version);
    if (!broken.empty()) v.Fail(broken);
  }
  // The count was asked for during the set-up, so its error is only passed on here.
  if (!m.countError.empty()) v.Fail(m.countError);
  v.End();
}

void CheckFactories(Validator& v, const NodeType*) {
  const ModuleFacts& m = v.module;
  v.Begin("registry:factories", "registry: a factory for every index below NumPlugs (" + std::to_string(m.count) + ")");
  // Both sets grow as the facts are walked, so a repeat is reported on the later factory. insert
  // gives false in second for a value already there.
  std::set<std::uint32_t> ids;
  std::set<std::string> names;
  for (const FactoryFact& fact : m.factories) {
    if (!fact.error.empty()) {
      v.Fail(fact.error);
      continue;
    }
    if (fact.factory == nullptr) {
      v.Fail("Plugin(" + std::to_string(fact.index) + ") gave null");
      continue;
    }
    // A factory without a name still goes through the tests below, so a second nameless one is
    // also reported as repeating a name.
    if (fact.name.empty()) v.Fail("factory " + std::to_string(fact.index) + " has no name");
    if (!ids.insert(fact.typeId).second) v.Fail(Which(fact) + " repeats the type identifier " + TypeIdText(fact.typeId));
    if (!names.insert(fact.name).second) v.Fail(Which(fact) + " repeats the name of an earlier factory");
  }
  v.End();
}

void CheckOutsideRange(Validator& v, const NodeType*) {
  const int count = v.module.count;
  v.Begin("registry:outside", "registry: Plugin gives null outside 0 to " + std::to_string(count - 1));
  // For a count of 5 this asks for -1, 5, 6, 1005 and both ends of int. The sums are made in long
  // long because count + 1000 could overflow an int.
  for (long long index : {-1LL, static_cast<long long>(count), count + 1LL, count + 1000LL,
                          static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)}) {
    // Indices past INT_MAX cannot be passed to Plugin, and the cast below would turn them into
    // other numbers.
    if (index > INT_MAX) continue;
    Plugin* factory = nullptr;
    std::string error;
    if (!Guarded([&] { factory = Keep(v.module.exports.plugin(static_cast<int>(index))); }, error)) {
      v.Fail("Plugin(" + std::to_string(index) + ") " + error);
      continue;
    }
    // Null is the right answer outside the range; anything else is reported, with its name if
    // GetName can give one.
    if (factory == nullptr) continue;
    std::string name;
    Guarded([&] { name = factory->GetName(); }, error);
    v.Fail("Plugin(" + std::to_string(index) + ") gave a factory, " + (error.empty() ? Quoted(name) : "whose GetName " + error));
  }
  v.End();
}

// Sets the factory kept from the set-up beside one from a new call with the same index: they have
// to be different objects with the same identifier and name, and each has to make its own node.
void CheckIndependentFactories(Validator& v, const NodeType*) {
  v.Begin("registry:independent", "registry: two calls of Plugin give independent factories");
  for (const FactoryFact& fact : v.module.factories) {
    // Factories that failed or were null in the set-up are passed over; CheckFactories reports
    // them.
    if (fact.factory == nullptr || !fact.error.empty()) continue;
    const std::string which = Which(fact);
    std::string error;
    Plugin* second = nullptr;
    if (!Guarded([&] { second = Keep(v.module.exports.plugin(fact.index)); }, error)) {
      v.Fail(which + ": the second call " + error);
      continue;
    }
    if (second == nullptr) {
      v.Fail(which + ": the second call gave null");
      continue;
    }
    if (second == fact.factory) v.Fail(which + ": both calls gave the same object");
    std::uint32_t secondId = 0;
    std::string secondName;
    if (!Guarded([&] { secondId = second->GetTypeID(); secondName = second->GetName(); }, error)) {
      v.Fail(which + ": the second factory " + error);
      continue;
    }
    if (secondId != fact.typeId || secondName != fact.name)
      v.Fail(which + ": the second call gave " + TypeIdText(secondId) + " " + Quoted(secondName));
    std::unique_ptr<Plugged, Destroy> a, b;
    // Both nodes are made under one guard, so a failure of either is reported once, without saying
    // which factory it came from.
    if (!Guarded([&] { InPhase("making a node", [&] {
                   a.reset(fact.factory->CreateNode());
                   b.reset(second->CreateNode());
                 }); },
                 error)) {
      v.Fail(which + ": CreateNode " + error);
      continue;
    }
    if (a != nullptr && a == b) v.Fail(which + ": both factories gave the same node");
    b.reset();
    std::string name;
    // The first factory is asked again after the second has made a node and that node is gone;
    // state shared between the two could show as a changed name.
    if (!Guarded([&] { name = fact.factory->GetName(); }, error) || name != fact.name)
      v.Fail(which + " answers another name once the other made a node");
  }
  v.End();
}

void CheckNodesMatchFactories(Validator& v, const NodeType*) {
  v.Begin("registry:nodes", "registry: nodes match their factories");
  for (const FactoryFact& fact : v.module.factories) {
    if (fact.factory == nullptr || !fact.error.empty()) continue;
    const std::string which = Which(fact);
    // The type is built from the fact, with its last member empty, so this loop goes by the
    // factories and does not need an entry in v.module.types.
    const NodeType type{fact.index, fact.factory, fact.name, {}};
    Node node = v.Create(type);
    if (node == nullptr) continue;
    std::uint32_t nodeId = 0;
    std::string nodeName, error;
    // The host lists every node by its category too.
    const char* call = "GetTypeID";
    // The variable call is set before each call after the first, so on a failure it names the one
    // that was running: if GetCategory fails, the message says GetCategory.
    if (!Guarded([&] {
          nodeId = node->GetTypeID();
          call = "GetName";
          nodeName = node->GetName();
          call = "GetCategory";
          node->GetCategory();
        }, error)) {
      v.Fail(which + ": the node's " + call + " " + error);
      continue;
    }
    if (nodeId != fact.typeId)
      v.Fail(which + ": factory type identifier " + TypeIdText(fact.typeId) + ", node type identifier " + TypeIdText(nodeId));
    if (nodeName != fact.name) v.Fail(which + ": the node is named " + Quoted(nodeName));
    // A node that could not be described in the set-up is reported here, even if its identifier
    // and name match.
    if (!fact.undescribed.empty()) v.Fail(which + ": " + fact.undescribed + "; its values are not checked");
  }
  v.End();
}

}  // namespace nodehost::validate
