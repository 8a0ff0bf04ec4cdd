/*
 * Answers a stream of JSON requests, one line in and one line out. Run reads a line, Answer parses
 * it and hands it to AnswerCore if it has a "core" key and to AnswerNode otherwise, and the answer
 * goes out before the next line is read. The helpers check keys and types and throw on bad input;
 * Answer turns what is thrown into an "error" answer, so later lines still get theirs. The module
 * and the planet object are shared by the requests of a session, while context, graph and builder
 * are made anew for each node request.
 */
#include "nodehost/batch.h"

#include <cmath>
#include <istream>
#include <new>
#include <limits>
#include <ostream>

#include "hostkit/errors.h"
#include "hostkit/graph.h"
#include "hostkit/json.h"
#include "hostkit/messages.h"
#include "hostkit/outputs.h"
#include "standin/core.h"
#include "standin/fun_context.h"

namespace nodehost {

namespace {

// The value must already be known to be an object. An unknown key is refused rather than ignored,
// so that a misspelt "minimumArea" cannot silently leave the default in force.
void CheckKeys(const Json& object, std::initializer_list<const char*> allowed, const char* what) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    std::string names;
    for (const char* name : allowed) {
      known = known || key == name;
      names += names.empty() ? "" : ", ";
      names += Quoted(name);
    }
    if (!known) throw Failure("unknown key " + Quoted(key) + " in " + what + " (" + names + ")");
  }
}

Vec3d PositionFrom(const Json& value, const char* what) {
  // Both counts are 3, because the indexing below needs exactly three elements.
  const std::vector<double> c = NumbersFromJson(value, 3, 3, std::string(what) + " is an array of 3 numbers");
  return {c[0], c[1], c[2]};
}

double NumberFrom(const Json& value, const char* what) {
  const auto number = NumberFromJson(value);
  if (!number) throw Failure(std::string(what) + " is a number, not " + KindOf(value));
  return *number;
}

// "coreBypass": true, false, or a number read as any other number of a request
// that is whole and fits the context's int.
std::int32_t BypassFrom(const Json& bypass) {
  if (bypass.is_boolean()) return bypass.get<bool>() ? 1 : 0;
  constexpr double kLeast = std::numeric_limits<std::int32_t>::min();
  constexpr double kMost = std::numeric_limits<std::int32_t>::max();
  const std::optional<double> number = bypass.is_number() ? NumberFromJson(bypass) : std::nullopt;
  // NaN stands for whatever was not read as a number. It equals nothing, itself included, so the
  // test below fails and the throw is reached.
  const double n = number.value_or(std::numeric_limits<double>::quiet_NaN());
  // The range is tested before the cast, since converting a double outside int32 is undefined. 3.0
  // passes as 3; 2.5 truncates to 2 and is refused, as is 2147483648.
  if (n == std::trunc(n) && n >= kLeast && n <= kMost) return static_cast<std::int32_t>(n);
  throw Failure("\"coreBypass\" is true, false or a whole number from -2147483648 to 2147483647, not " +
                (number ? Shortened(DumpLine(bypass)) : KindOf(bypass)));
}

FunContext ContextFrom(const Json& value) {
  if (!value.is_object()) throw Failure("\"context\" is an object, not " + KindOf(value));
  CheckKeys(value, {"coreBypass", "minimumArea", "position"}, "\"context\"");
  // A key that is absent leaves its member as FunContext initialises it.
  FunContext context;
  if (const auto bypass = value.find("coreBypass"); bypass != value.end()) context.coreBypass = BypassFrom(*bypass);
  if (const auto area = value.find("minimumArea"); area != value.end())
    context.minimumArea = NumberFrom(*area, "\"minimumArea\"");
  if (const auto position = value.find("position"); position != value.end())
    standin::SetPosition(context, PositionFrom(*position, "\"position\""));
  return context;
}

// Longer request lines are refused unread, so that no line costs more memory
// than this, whatever the input.
enum class LineRead { End, Line, TooLong, NoMemory };

// One line of `in` without its end ("\n" or "\r\n"). A line too long to keep is
// read to its end and dropped. A failed read throws out of the stream buffer.
LineRead ReadLine(std::streambuf& in, std::string& line) {
  using Traits = std::streambuf::traits_type;
  line.clear();
  Traits::int_type c = in.sbumpc();
  // Only the end of input before a first character is End. A last line without a newline still
  // comes back as Line, and so does an empty one, which Answer then refuses.
  if (Traits::eq_int_type(c, Traits::eof())) return LineRead::End;
  LineRead read = LineRead::Line;
  for (; !Traits::eq_int_type(c, Traits::eof()) && c != '\n'; c = in.sbumpc()) {
    // The rest of a dropped line is consumed but not stored, so the next call starts at the next
    // request.
    if (read != LineRead::Line) continue;
    // One byte beyond the limit is kept, which may be the '\r' of "\r\n".
    if (line.size() > kMaxLineBytes) {
      read = LineRead::TooLong;
      // clear() would keep the capacity; the swap gives the memory back at once.
      std::string().swap(line);
      continue;
    }
    try {
      line.push_back(Traits::to_char_type(c));
    } catch (const std::bad_alloc&) {
      read = LineRead::NoMemory;
      std::string().swap(line);
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // With a limit of 4, "abcd\r" was kept as 5 bytes and is down to 4 by now, so it passes; "abcde"
  // is still 5 and is too long.
  if (read == LineRead::Line && line.size() > kMaxLineBytes) read = LineRead::TooLong;
  return read;
}

}  // namespace

Json BatchSession::Answer(const std::string& line, bool& failed) {
  failed = false;
  try {
    if (line.find_first_not_of(" \t") == std::string::npos) throw Failure("an empty line is no request");
    Json request = ParseJsonObject(line, "a request is a JSON object");
    // "core" is looked for first: a request with both "core" and "node" goes to AnswerCore, whose
    // key check refuses it.
    if (request.contains("core")) return AnswerCore(request);
    return AnswerNode(request);
  } catch (...) {
    // Whatever the module threw answers this line alone.
    failed = true;
    Json answer;
    answer["error"] = ThrownText("the node");
    return answer;
  }
}

// The request is not const because the node and its "set" are moved out of it; those two values
// must not be read from it afterwards.
Json BatchSession::AnswerNode(Json& request) {
  CheckKeys(request, {"node", "source", "set", "output", "context", "planetObject"}, "a request");
  const bool source = request.contains("source");
  // Equal means both keys or neither. Past this test exactly one is present, so `source` alone
  // tells which, and the at() below finds it.
  if (request.contains("node") == source)
    throw Failure("a request names a \"node\" or a \"source\", or asks {\"core\": {...}}");

  OutputRequest wanted{{OutputType::Double}, false};
  if (const auto output = request.find("output"); output != request.end()) {
    if (!output->is_string()) throw Failure("\"output\" is a type name, not " + KindOf(*output));
    const std::string& name = output->get_ref<const std::string&>();
    const auto parsed = ParseOutputRequest(name);
    if (!parsed) throw Failure("unknown output type " + Quoted(name) + " (one of " + OutputTypeNames() + ", all)");
    wanted = *parsed;
  }
  FunContext context;
  if (const auto given = request.find("context"); given != request.end()) context = ContextFrom(*given);
  bool withObject = true;
  if (const auto object = request.find("planetObject"); object != request.end()) {
    if (!object->is_boolean()) throw Failure("\"planetObject\" is true or false, not " + KindOf(*object));
    withObject = object->get<bool>();
  }
  // Declared before the graph and so destroyed after it: the scope covers the build, each
  // evaluation and the graph's destruction.
  const standin::PlanetScope object(withObject ? &planetObject_ : nullptr);

  Json description;
  // Moved, not copied: a request is as deep as its parser allowed.
  const char* key = source ? "source" : "node";
  description[key] = std::move(request.at(key));
  if (const auto set = request.find("set"); set != request.end()) description["set"] = std::move(*set);
  Graph graph;
  GraphBuilder builder(module_, graph, &context);
  Function* root = builder.Build(description);

  Json answer;
  // For "all" the value is an object with one entry per type name; otherwise it is the bare value
  // of the one type, double if none was asked for.
  if (wanted.all) {
    Json value = Json::object();
    for (OutputType each : wanted.types) value[OutputTypeName(each)] = ToJson(Evaluate(*root, each, &context));
    answer["value"] = std::move(value);
  } else {
    answer["value"] = ToJson(Evaluate(*root, wanted.types.front(), &context));
  }
  if (!builder.Warnings().empty()) answer["warnings"] = builder.Warnings();
  return answer;
}

Json BatchSession::AnswerCore(const Json& request) {
  CheckKeys(request, {"core"}, "a core request");
  const Json& core = request.at("core");
  if (!core.is_object()) throw Failure("\"core\" is an object, not " + KindOf(core));
  CheckKeys(core, {"position", "area"}, "\"core\"");
  Vec3d position;
  double area = 0.0;
  if (const auto given = core.find("position"); given != core.end()) position = PositionFrom(*given, "\"position\"");
  if (const auto given = core.find("area"); given != core.end()) area = NumberFrom(*given, "\"area\"");

  // Set up before the calls to globalCore, the last of which goes through
  // globalCore->planetObject.
  const standin::PlanetScope object(&planetObject_);
  Json value;
  value["radius"] = NumberJson(globalCore->PlanetRadius());
  value["seaLevel"] = NumberJson(globalCore->SeaLevel());
  value["height"] = NumberJson(globalCore->PlanetHeight(position, area));
  value["slope"] = NumberJson(globalCore->PlanetSlope(position, area));
  value["sample"] = NumberJson(globalCore->planetObject->SampleAt(position));
  Json answer;
  answer["value"] = std::move(value);
  return answer;
}

int BatchSession::Run(std::istream& in, std::ostream& out) {
  int status = 0;
  std::string line;
  // Reading the stream buffer directly lets an exception from it leave Run; the functions of
  // istream would by default catch it and only set badbit.
  for (LineRead read; (read = ReadLine(*in.rdbuf(), line)) != LineRead::End;) {
    // True from the start, because the two branches that do not call Answer are failures too.
    bool failed = true;
    Json answer;
    // Shifting by 20 divides by 1048576, so a limit of 8388608 bytes would be told as 8 MB.
    if (read == LineRead::TooLong)
      answer["error"] = "a request line is longer than " + std::to_string(kMaxLineBytes >> 20) + " MB";
    else if (read == LineRead::NoMemory)
      answer["error"] = "a request line too long for the memory there is";
    else
      answer = Answer(line, failed);
    // Flushed per line, so that a client which waits for an answer before it sends its next
    // request does not wait forever.
    out << DumpLine(answer) << '\n' << std::flush;
    // One failed request makes the final status 1, and later successes do not reset it.
    if (failed) status = 1;
    // Nobody reads the answers any more.
    if (!out) return 1;
  }
  return status;
}

}  // namespace nodehost
