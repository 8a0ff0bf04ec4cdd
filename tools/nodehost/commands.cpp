/*
 * Turns command-line options into checked values, and from them lists, evaluates, probes, renders,
 * serves or validates the nodes of a plug-in module. Most commands open a Session first, which
 * keeps the planet installed on the core for as long as nodes are created and evaluated, and then
 * pass a JSON graph description through a GraphBuilder to get nodes. The parsing helpers throw
 * UsageError for a bad command line, while trouble with files or graphs is a Failure. Order
 * matters: option text is checked before the module loads where that is possible, and the "output"
 * key is taken out of a description before it is built.
 */
#include "nodehost/commands.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <istream>
#include <thread>

#include "hostkit/errors.h"
#include "hostkit/files.h"
#include "hostkit/graph.h"
#include "hostkit/host_nodes.h"
#include "hostkit/output_file.h"
#include "hostkit/platform.h"
#include "hostkit/plugin_host.h"
#include "hostkit/json.h"
#include "hostkit/messages.h"
#include "hostkit/numbers.h"
#include "hostkit/outputs.h"
#include "hostkit/param_view.h"
#include "nodehost/batch.h"
#include "picture/colormap.h"
#include "picture/default_graph.h"
#include "picture/gallery.h"
#include "picture/map_stats.h"
#include "picture/probe.h"
#include "picture/render.h"
#if VN_HAVE_SERVE
#include "serve/server.h"
#endif
#include "standin/core.h"
#include "standin/fun_context.h"
#include "standin/function.h"
#include "standin/param.h"

namespace nodehost {

namespace {

// What every command starts from: the plug-in loaded, and the planet with its
// object installed on the core.
struct Session {
  // Members are initialised in the order they are declared, not the order listed here, so the
  // planet exists before the field and the scope that are given it. Render and probe pass the area
  // of one map pixel as objectArea; the other commands pass 0.
  Session(const GlobalOptions& global, double objectArea)
      : module(PluginModule::Load(global.plugin)),
        planet(global.planet),
        field(planet, objectArea),
        scope(&planet, &field) {}

  // Only a reference: the session does not own the loaded module and does not unload it.
  const PluginModule& module;
  NoisePlanet planet;
  PlanetField field;
  // Kept last, so that it is destroyed first, while the planet and the field it was given pointers
  // to are still alive. Moving it up would break that.
  standin::PlanetScope scope;
};

// For the table: the ends of the double range as "-max" and "max".
std::string TableText(const Value& value) {
  // The comparison is exact, so only the two extreme doubles are renamed; any other number,
  // however large, is printed as digits by NumberText.
  const auto number = [](double d) {
    if (d == std::numeric_limits<double>::max()) return std::string("max");
    if (d == std::numeric_limits<double>::lowest()) return std::string("-max");
    return NumberText(d);
  };
  if (const auto* d = std::get_if<double>(&value)) return number(*d);
  if (const auto* v = std::get_if<std::vector<double>>(&value)) {
    std::string text;
    for (double d : *v) {
      // The text is still empty only before the first element, so commas fall between elements: a
      // vector of the highest and the lowest double gives "max,-max".
      if (!text.empty()) text += ',';
      text += number(d);
    }
    return text;
  }
  const std::string text = ToText(value);
  // An empty text is shown as a pair of quotes, so that its column in the table does not look as
  // if the value were missing.
  return text.empty() ? "\"\"" : text;
}

struct NodeInfo {
  // Refers to the module's own factory entry and copies nothing, so a NodeInfo must not outlive
  // the module's factories.
  const Factory& factory;
  NodePtr node;  // null where the factory makes none
};

// Creates one node from each factory, because the category and the parameters can be read only
// from a node. The result has one entry for each factory, in the module's order, even where no
// node could be made.
std::vector<NodeInfo> Nodes(const PluginModule& module) {
  std::vector<NodeInfo> nodes;
  for (const Factory& factory : module.Factories()) {
    NodePtr node;
    // Any exception is caught here, so one factory that cannot make its node does not end the
    // whole listing; its entry keeps a null node.
    try {
      if (factory.plugin != nullptr) node = module.Create(factory);
    } catch (...) {
      // Listed without a category or parameters.
    }
    nodes.push_back({factory, std::move(node)});
  }
  return nodes;
}

// Gathers the whole listing in memory and writes it at the end, so an exception on the way leaves
// nothing on the output.
void ListJson(const PluginModule& module, std::ostream& out) {
  Json list;
  list["about"] = module.About();
  list["version"] = module.VersionText();
  list["versionNumber"] = FloatJson(module.VersionNumber());
  list["nodes"] = Json::array();
  for (const NodeInfo& info : Nodes(module)) {
    Json node;
    node["index"] = info.factory.index;
    node["typeId"] = TypeIdText(info.factory.typeId);
    node["name"] = info.factory.name;
    node["category"] = info.node ? Json(info.node->GetCategory()) : Json();
    node["params"] = Json::array();
    // The node is tested in the loop condition, so an entry without one keeps an empty "params"
    // array beside its null category.
    for (int i = 0; info.node && i < info.node->paramCount; ++i) {
      const Param* p = standin::ParamAt(*info.node, i);
      // A missing parameter is left out, but "index" holds the parameter's own number, so the
      // indices in the output may have gaps: 0, 2 where parameter 1 is null.
      if (p == nullptr) continue;
      const ParamView view(*p);
      // An absent value becomes JSON null, so "default", "min" and "max" are present for every
      // parameter listed.
      const auto json = [](const std::optional<Value>& value) { return value ? ToJson(*value) : Json(); };
      Json param;
      param["index"] = i;
      param["name"] = p->paramName;
      param["type"] = view.TypeName();
      param["default"] = json(view.Own());
      param["flag"] = p->paramFlag;
      param["kind"] = p->paramKind;
      param["min"] = json(view.Minimum());
      param["max"] = json(view.Maximum());
      if (const auto choices = view.Choices(); !choices.empty()) param["choices"] = choices;
      node["params"].push_back(std::move(param));
    }
    list["nodes"].push_back(std::move(node));
  }
  out << DumpLine(list) << '\n';
}

void ListTable(const PluginModule& module, std::ostream& out) {
  // Every text from the module is made printable: the table goes to a terminal.
  out << Printable(module.About()) << "\n\n"
      << "version " << Printable(module.VersionText()) << " (" << FloatText(module.VersionNumber()) << ")\n";
  for (const NodeInfo& info : Nodes(module)) {
    // std::left stays in force on the stream for the rows that follow, while setw holds for the
    // next item only and so is repeated before each column.
    out << '\n'
        << std::left << std::setw(3) << info.factory.index << TypeIdText(info.factory.typeId) << "  " << Printable(info.factory.name);
    if (!info.node) {
      // Two cases end here: a factory that has a plug-in but gave no node, and an entry whose
      // plug-in pointer is null.
      out << (info.factory.plugin ? "  (makes no node)\n" : "(no factory)\n");
      continue;
    }
    out << "  [" << Printable(info.node->GetCategory()) << "]\n";
    out << "   " << std::setw(4) << "#" << std::setw(18) << "name" << std::setw(8) << "type" << std::setw(5)
        << "flag" << std::setw(5) << "kind" << std::setw(12) << "default" << "range\n";
    for (int i = 0; i < info.node->paramCount; ++i) {
      const Param* p = standin::ParamAt(*info.node, i);
      if (p == nullptr) continue;
      const ParamView view(*p);
      const auto own = view.Own();
      const std::vector<std::string> choices = view.Choices();
      // A choice list shows its selected entry, and its entries below.
      const std::string value =
          Printable(!own ? "?" : !choices.empty() ? SelectedChoice(*view.Text()) : TableText(*own));
      // A long default goes on its own line.
      const bool longValue = value.size() > 11;
      // setw pads but does not cut. The default's column is 12 wide, so 11 characters still leave
      // a space before the range, while 12 would run into it; from there on "(below)" stands in.
      out << "   " << std::setw(4) << i << std::setw(18) << Printable(p->paramName) << std::setw(8) << view.TypeName()
          << std::setw(5) << p->paramFlag << std::setw(5) << p->paramKind << std::setw(12)
          << (longValue ? "(below)" : value);
      // The bounds are read without a test of their own: a parameter that has its own value is
      // taken to have a minimum and a maximum too.
      if (!choices.empty())
        out << "one of " << choices.size() << " below";
      else if (own)
        out << TableText(*view.Minimum()) << " .. " << TableText(*view.Maximum());
      out << '\n';
      if (longValue) out << "       default: " << value << '\n';
      if (!choices.empty()) {
        std::string line = "       choices:";
        for (std::size_t c = 0; c < choices.size(); ++c) {
          std::string item(1, ' ');
          item += Printable(choices[c]);
          if (c + 1 < choices.size()) item += ',';
          // Wraps at 79 columns: a line of 70 characters takes an item of 9, but an item of 10
          // starts a new line. The indent is as wide as the "choices:" label, so entries line up.
          // An item is not split, so one that is very long can still pass column 79.
          if (line.size() + item.size() > 79) {
            out << line << '\n';
            line = "               ";
          }
          line += item;
        }
        out << line << '\n';
      }
    }
  }
}

Vec3d ParseAt(const std::string& text) {
  const auto numbers = NumbersFromText(text);
  if (!numbers || numbers->size() != 3) throw UsageError("--at takes X,Y,Z of decimal numbers, not " + Quoted(text));
  return {(*numbers)[0], (*numbers)[1], (*numbers)[2]};
}

// What a graph file's value must be; any other is refused as it begins.
constexpr const char* kGraphIsANodeObject = "the graph is a node object";

// The graph file's node object; "-" reads it from standard input.
Json ReadGraphFile(const std::string& path, std::istream& in) {
  std::string text;
  if (path == "-") {
    std::vector<char> buffer(std::size_t{1} << 16);
    // The last block is usually short: read() then fails, but gcount() tells how many bytes came,
    // and they are still appended. 70000 bytes arrive as 65536 and then 4464, and the next read
    // gives 0 and ends the loop.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
      text.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
      // Checked after each block, so an endless input is given up at most one block, 64 KiB, past
      // the limit.
      if (text.size() > kMaxGraphFileBytes)
        throw Failure("the graph on standard input is larger than " + std::to_string(kMaxGraphFileBytes >> 20) + " MiB");
    }
    // The loop ends the same way at the end of input and on a read error; only bad() tells them
    // apart, and without it a cut-off graph would go on to the parser.
    if (in.bad()) throw Failure("cannot read the graph from standard input");
  } else {
    text = ReadFileText(path, "graph file", kMaxGraphFileBytes);
  }
  // The parser knows only the text, so its message is thrown again with the name of the source in
  // front.
  try {
    // A graph file may hold comments, as recipes do.
    return ParseJsonObject(text, kGraphIsANodeObject, JsonComments::Allowed);
  } catch (const Failure& e) {
    throw Failure((path == "-" ? std::string("the graph on standard input") : "graph file " + Shortened(path, kPathLength)) +
                  ": " + e.what());
  }
}

Region ParseRegion(const std::string& text) {
  // No --region given: the default Region stands.
  if (text.empty()) return {};
  const auto region = RegionFromText(text);
  if (!region) throw UsageError("--region takes LON0,LAT0,LON1,LAT1 in degrees, not " + Quoted(text));
  // Text that reads as a region may still be an impossible one; RegionProblem says why, or gives
  // an empty string when there is nothing to object to.
  const std::string problem = RegionProblem(*region);
  if (!problem.empty()) throw UsageError("--region " + Quoted(text) + ": " + problem);
  return *region;
}

// Prints what the builder has collected up to this moment, so it is called after the graph is
// built and the parameters are set.
void PrintWarnings(const GraphBuilder& builder, std::ostream& err) {
  for (const std::string& warning : builder.Warnings()) err << "nodehost: warning: " << warning << '\n';
}

// The node a render or probe starts from: the graph's root, or the node with
// the id given.
Function* NodeById(const GraphBuilder& builder, Function* root, const std::string& id) {
  if (id.empty()) return root;
  // The whole graph has been built by now, so the id may be that of any node made, not only one
  // near the root. The list of ids below is gathered just for the error message.
  if (Function* node = builder.FindId(id)) return node;
  std::vector<std::string> ids;
  for (const GraphBuilder::Made& made : builder.Nodes())
    if (!made.id.empty()) ids.push_back(made.id);
  throw UsageError("--node " + Quoted(id) + " is no id of the graph " +
                   (ids.empty() ? std::string("(it has none)") : NamesAndGuess(id, ids)));
}

// hardware_concurrency() may return 0 when the count is unknown; the result is then 1, so a caller
// gets at least one thread.
int AllCores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

GreyRange ParseRange(const std::string& text) {
  const auto numbers = NumbersFromText(text);
  // Equal ends are refused as well: 5,5 fails 5 < 5, so a range from here is never empty. The
  // count is tested first because the elements are read straight after it.
  if (!numbers || numbers->size() != 2 || !std::isfinite((*numbers)[0]) || !std::isfinite((*numbers)[1]) ||
      !((*numbers)[0] < (*numbers)[1]))
    throw UsageError("--range takes LOW,HIGH, two finite numbers with LOW below HIGH, not " + Quoted(text));
  return {(*numbers)[0], (*numbers)[1]};
}

// Refuses an output file that is `input` under any name (a link, another spelling).
void RefuseAsOutput(const std::string& output, const std::string& input, const char* what) {
  // The error_code form does not throw. Where the output does not exist yet, equivalent() reports
  // an error and returns false, so a new file is let through.
  std::error_code error;
  if (std::filesystem::equivalent(PathFromUtf8(output), PathFromUtf8(input), error))
    throw UsageError("-o " + QuotedPath(output) + " is the " + what + "; the render would replace it");
}

// Refuses an output named for another image format: render writes PNG only. A
// name without an extension (a device, a pipe) is written as given.
void RefuseOtherFormat(const std::string& output) {
  std::string extension = PathFromUtf8(output).extension().string();
  // The case is levelled first, so "map.PNG" passes while "map.jpg" is refused. The parameter is
  // an unsigned char because tolower is undefined for negative values.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (!extension.empty() && extension != ".png")
    throw UsageError("-o " + QuotedPath(output) + ": render writes PNG only; name the file .png");
}

// The output that render draws: the command line's, else the graph file's
// "output" (which is taken out of the node object), else Color.
OutputType TakeRenderedOutput(Json& description, const std::string& given) {
  // The kind of exception follows the source of the name: a bad type from the graph file is a
  // Failure, one from the command line a UsageError.
  std::string name = "Color";
  bool fromFile = false;
  if (description.is_object())
    if (const auto output = description.find("output"); output != description.end()) {
      if (!output->is_string()) throw Failure("\"output\" of the graph file is a type name, not " + KindOf(*output));
      name = output->get<std::string>();
      fromFile = given.empty();
      // Erased even when the command line overrides it, so the builder does not meet a key that
      // describes the render and not a node.
      description.erase(output);
    }
  if (!given.empty()) name = given;
  const auto type = ParseOutputType(name);
  // An unknown name gives an empty optional, which differs from both types and so is refused here
  // too. Past this test the optional holds a value and may be dereferenced.
  if (type != OutputType::Color && type != OutputType::Double) {
    const std::string message = "render draws the Color or the double output, not " + Quoted(name);
    if (fromFile) throw Failure(message + " (\"output\" of the graph file)");
    throw UsageError(message);
  }
  return *type;
}

// The progress line on standard error: rows done, the rate and the time left,
// rewritten in place; cleared when the work ends.
class ProgressLine {
 public:
  // `what` is kept as a pointer, so it must outlive this object; the callers pass string literals.
  // The steady clock keeps the rate right if the system time is changed.
  ProgressLine(std::ostream& err, const char* what, MapSize size)
      : err_(err), what_(what), size_(size), start_(std::chrono::steady_clock::now()) {}
  ~ProgressLine() {
    // Overwrites the last line with as many blanks and returns to the start of the row. A line
    // that was never shown prints nothing, so the object may be made even when progress is off.
    if (shown_ > 0) err_ << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
  }
  // A copy would have its own length and clear the row a second time when it ends, so callers hand
  // the object on through std::ref.
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Takes the rows done so far and assumes the rest go at the average rate. With 250 of 1000 rows
  // of 2000 points done in 2 s, the rate is 250000 points/s, and the 1500000 points left need 6 s:
  // "0.25 Mpoints/s, 0:06 left".
  void operator()(int rows) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double points = static_cast<double>(rows) * size_.width;
    std::ostringstream line;
    line << what_ << ' ' << rows << '/' << size_.height << " rows";
    // Without a row done or time passed the rate would be zero or a division by zero, so only the
    // row count is shown.
    if (rows > 0 && seconds > 0.0) {
      const double rate = points / seconds;
      const auto left = static_cast<long long>((static_cast<double>(size_.height - rows) * size_.width) / rate + 0.5);
      line << ", " << std::fixed << std::setprecision(2) << rate / 1e6 << " Mpoints/s, " << left / 60 << ':'
           << std::setw(2) << std::setfill('0') << left % 60 << " left";
    }
    std::string text = line.str();
    const std::size_t length = text.size();
    // The carriage return does not erase, so a shorter line is padded to cover the end of the one
    // before. The length kept is that without padding, since the blanks need no clearing later.
    if (length < shown_) text += std::string(shown_ - length, ' ');
    shown_ = length;
    err_ << '\r' << text << std::flush;
  }

 private:
  std::ostream& err_;
  const char* what_;
  MapSize size_;
  std::chrono::steady_clock::time_point start_;
  std::size_t shown_ = 0;
};

}  // namespace

MapSize ParseSize(const std::string& text) {
  // A render holds a band of rows, never the whole map: the side is bounded
  // only so that a row stays small.
  constexpr long long kMaxSide = 65536;
  // Throws each time it is called, so the code after a call may rely on the test having passed.
  const auto fail = [&](const char* why) { throw UsageError("--size takes WxH, such as 2048x1024; " + Quoted(text) + " " + why); };
  // The first x splits the text. In "1x2x3" the second part is "2x3", which then fails the digit
  // test.
  const auto x = text.find('x');
  if (x == std::string::npos) fail("has no x");
  long long side[2] = {0, 0};
  const std::string parts[2] = {text.substr(0, x), text.substr(x + 1)};
  for (int i = 0; i < 2; ++i) {
    // Six digits at most keep stoll far from overflow. "999999" passes here and is refused by the
    // limit below; "000512" is read as 512. Signs, spaces and fractions fail the digit test.
    if (parts[i].empty() || parts[i].size() > 6 ||
        !std::all_of(parts[i].begin(), parts[i].end(), [](char c) { return c >= '0' && c <= '9'; }))
      fail("is not two whole numbers");
    side[i] = std::stoll(parts[i]);
    if (side[i] < 1 || side[i] > kMaxSide) fail("is outside 1 to 65536 on a side");
  }
  return {static_cast<int>(side[0]), static_cast<int>(side[1])};
}

// Needs no Session, as no node is made. The program's own version is printed before the module is
// loaded, so it appears even when loading fails; that failure is part of the report, and the exit
// code stays 0.
int VersionCommand(const GlobalOptions& global, Streams& io) {
  io.out << "nodehost " << VN_PROGRAM_VERSION << '\n';
  try {
    const PluginModule& module = PluginModule::Load(global.plugin);
    io.out << "plug-in " << module.Path() << ": " << Printable(module.VersionText()) << " (" << FloatText(module.VersionNumber())
           << ")\n";
  } catch (const Failure& e) {
    io.out << "plug-in " << global.plugin << ": not loaded, " << e.what() << '\n';
  }
  return 0;
}

int ListCommand(const GlobalOptions& global, bool json, Streams& io) {
  // The listing creates nodes, so the planet is installed on the core first and stays there until
  // the listing ends.
  const Session session(global, 0.0);
  if (json)
    ListJson(session.module, io.out);
  else
    ListTable(session.module, io.out);
  return 0;
}

int EvalCommand(const GlobalOptions& global, const EvalOptions& options, Streams& io) {
  // This and the option checks that follow come before the session, so a mistyped option is
  // reported without loading the module.
  const auto request = ParseOutputRequest(options.output);
  if (!request) throw UsageError("--output takes one of " + OutputTypeNames() + ", all; not " + Quoted(options.output));
  FunContext context;
  context.coreBypass = options.bypass ? 1 : 0;
  if (!options.minArea.empty()) {
    const auto area = NumberFromText(options.minArea);
    if (!area) throw UsageError("--min-area takes a number; " + NumberTextProblem(options.minArea));
    context.minimumArea = *area;
  }
  if (!options.at.empty()) standin::SetPosition(context, ParseAt(options.at));
  std::vector<std::pair<std::string, std::string>> sets;
  for (const std::string& set : options.sets) {
    // Splits at the first equals sign only: "a=b=c" sets a to "b=c", and "a=" sets a to an empty
    // text.
    const auto equals = set.find('=');
    if (equals == std::string::npos) throw UsageError("--set takes NAME=VALUE, not " + Quoted(set));
    sets.emplace_back(set.substr(0, equals), set.substr(equals + 1));
  }

  Session session(global, 0.0);
  Graph graph;
  // The builder gets the same context that the node is evaluated in below, unlike render and
  // probe, which give it a separate one.
  GraphBuilder builder(session.module, graph, &context);
  // A plug-in node by its display name, else one of the host's sources.
  const std::vector<std::string> sources = HostNodeNameList();
  // The plug-in comes first: a source of the host is used only when the module has no node of that
  // name. A name known to neither goes to Create.
  const bool source = session.module.Find(options.node) == nullptr &&
                      std::find(sources.begin(), sources.end(), options.node) != sources.end();
  Function* node = source ? builder.Build(Json{{"source", options.node}}) : builder.Create(options.node);
  // What --set gives is the command line's: a value it refuses is bad usage.
  for (const auto& [name, value] : sets) try {
      builder.SetText(*node, name, value);
    } catch (const Failure& e) {
      throw UsageError(e.what());
    }
  PrintWarnings(builder, io.err);
  for (OutputType each : request->types) {
    // The label is printed only for "all"; a single output is the bare value, which is easier for
    // a script to read.
    if (request->all) io.out << std::left << std::setw(12) << (std::string(OutputTypeName(each)) + ":");
    io.out << ToText(Evaluate(*node, each, &context)) << '\n';
  }
  return 0;
}

int BatchCommand(const GlobalOptions& global, const std::optional<std::string>& file, Streams& io) {
  Session session(global, 0.0);
  // The batch keeps references to the module and the field, so the session must be declared before
  // it and outlive it.
  BatchSession batch(session.module, session.field);
  // The result of Run is the exit code: 1 when a line failed, even though the lines after it were
  // answered.
  if (!file) return batch.Run(io.in, io.out);
  ReadBuffer input(*file, "request file");
  std::istream in(&input);
  return batch.Run(in, io.out);
}

// What a render will do, from its options alone: checked once, before the
// module loads or the graph is read.
struct RenderPlan {
  MapGeometry map;
  // At least 1: zero or a negative option is replaced by the number of cores.
  int threads;
  // Empty when no --range was given; a double output then has its range found by a first pass over
  // the map.
  std::optional<GreyRange> givenRange;
  // Null for a plain grey or a Color map.
  const Colormap* colormap;
};

RenderPlan PlanRender(const RenderOptions& options) {
  const MapSize size = ParseSize(options.size);
  RenderPlan plan{{size.width, size.height, ParseRegion(options.region)},
                  options.threads > 0 ? options.threads : AllCores(), std::nullopt, nullptr};
  if (!options.range.empty()) plan.givenRange = ParseRange(options.range);
  if (!options.colormap.empty()) {
    plan.colormap = FindColormap(options.colormap);
    if (plan.colormap == nullptr)
      throw UsageError("--colormap takes one of " + ColormapNames() + ", not " + Quoted(options.colormap));
    // Any depth but 0, the value for "not given", clashes with a colormap, whose pixels are RGB.
    if (options.depth != 0) throw UsageError("--depth is for a grey map; a --colormap map is 8-bit RGB");
  }
  return plan;
}

int RenderCommand(const GlobalOptions& global, const RenderOptions& options, Streams& io) {
  const RenderPlan plan = PlanRender(options);
  // The output may not replace what the render reads.
  RefuseAsOutput(options.output, global.plugin, "plug-in module");
  // "-" stands for standard input, so there is no file to compare with.
  if (options.graph && *options.graph != "-") RefuseAsOutput(options.output, *options.graph, "graph file");
  RefuseOtherFormat(options.output);

  // The planet object samples at the pixel's area, as the nodes that ask the
  // core do.
  Session session(global, plan.map.PixelArea(global.planet.radius));
  Json description = options.graph ? ReadGraphFile(*options.graph, io.in) : DefaultGraph();
  // Must come before Build, as it takes "output" out of the description.
  const bool grey = TakeRenderedOutput(description, options.type) == OutputType::Double;
  // Not part of PlanRender, because the type may come from the graph file, which has only now been
  // read.
  if (!grey && (options.depth != 0 || plan.givenRange || plan.colormap || options.stats))
    throw UsageError("--depth, --range, --colormap and --stats are for a double output (--type double)");
  // A Color output and a colormap both need RGB pixels. Of the grey maps only a depth of 8 gives 8
  // bits; with no depth given the map has 16.
  const PixelFormat format = !grey || plan.colormap ? PixelFormat::Rgb8
                             : options.depth == 8   ? PixelFormat::Grey8
                                                    : PixelFormat::Grey16;

  const auto start = std::chrono::steady_clock::now();
  Graph graph;
  FunContext editContext;
  GraphBuilder builder(session.module, graph, &editContext);
  Function* root = NodeById(builder, builder.Build(description), options.node);
  PrintWarnings(builder, io.err);
  // Made first, so that a target that cannot be written fails before the work.
  OutputFile file(options.output);

  // The line rewrites itself with carriage returns, which would clutter a log file, so it is shown
  // on a terminal only.
  const bool showProgress = io.errIsTerminal && !options.quiet;
  const double radius = session.planet.Radius();
  const MapSize size{plan.map.width, plan.map.height};
  MapOptions map{size.width, size.height, plan.threads, {}, plan.map.region};
  // The first pass: the range to draw, where none is given, and the one the
  // statistics' histogram spans.
  std::optional<GreyRange> found;
  // With both --range and --stats the pass still runs, but for the histogram alone. If the map
  // spans -3 to 4 and --range is 0,1, the picture is drawn over 0 to 1 and the histogram covers -3
  // to 4.
  if (grey && (!plan.givenRange || options.stats)) {
    ProgressLine line(io.err, "finding the range", size);
    if (showProgress) map.progress = std::ref(line);
    found = FindRange(*root, radius, map);
  }
  // The given range wins over the found one. The zero range is left for a Color output, which has
  // neither.
  const GreyRange range = plan.givenRange.value_or(found.value_or(GreyRange{0.0, 0.0}));
  std::optional<MapStats> stats;
  // Statistics are accepted for a double output only, and asking for them forces the first pass,
  // so `found` holds a range here.
  if (options.stats) stats.emplace(found.value_or(GreyRange{0.0, 0.0}));

  std::vector<std::pair<std::string, std::string>> texts;
  if (grey) texts.emplace_back("Range", NumberText(range.low) + " " + NumberText(range.high));
  // Below the map when it is drawn in a colormap; no rows otherwise.
  Image legend = plan.colormap ? Legend(*plan.colormap, range, size.width) : Image(size.width, 0);
  // The PNG's height is declared before its first row, so the legend is counted in: a map of 1024
  // rows with a legend of 40 declares 1064, and exactly that many rows must follow.
  PngStream png(file, size.width, size.height + legend.height, format, texts);
  {
    ProgressLine line(io.err, "rendering", size);
    // Assigned in both cases: after a first pass map.progress may still refer to that pass's line,
    // which has been destroyed.
    map.progress = showProgress ? std::function<void(int)>(std::ref(line)) : nullptr;
    RenderPng(*root, radius, map, {format, range, plan.colormap}, png, stats ? &*stats : nullptr);
  }
  // A legend has rows only with a colormap, and the format is then Rgb8, so its pixels can go out
  // as they lie in memory, starting from the red of the first one.
  for (int y = 0; y < legend.height; ++y) png.Row(&legend.at(0, y).r);
  // The image is completed before the file is committed. An exception earlier in the work skips
  // both.
  png.Finish();
  file.Commit();

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // With the image on standard output, the summary goes to standard error.
  std::ostream& report = options.output == kStandardOutput ? io.err : io.out;
  // Statistics were asked for by an option of their own, so --quiet does not suppress them.
  if (stats) stats->Print(report);
  if (options.quiet) return 0;
  if (grey)
    report << (plan.colormap ? std::string("colours of ") + plan.colormap->name
                             : "grey levels 0 to " + std::to_string(format == PixelFormat::Grey8 ? 255 : 65535))
           << " span " << NumberText(range.low) << " to " << NumberText(range.high)
           << (plan.givenRange ? " (given)" : " (found by a first pass)") << ", in the PNG as its tEXt \"Range\"\n";
  report << "wrote " << options.output << " (" << size.width << "x" << size.height
         << (grey ? plan.colormap ? ", " + std::string(plan.colormap->name) + " with a legend below"
                  : format == PixelFormat::Grey8 ? ", 8-bit grey" : ", 16-bit grey"
                  : "")
         << ", " << plan.threads << (plan.threads == 1 ? " thread" : " threads") << ") in " << std::fixed
         << std::setprecision(2) << seconds << " s\n";
  return 0;
}

int ProbeCommand(const GlobalOptions& global, const ProbeOptions& options, Streams& io) {
  // The size matters even for --lonlat: it sets the area of a pixel, which goes into the
  // evaluation context.
  const MapSize size = ParseSize(options.size);
  const MapGeometry map{size.width, size.height, ParseRegion(options.region)};
  // Both sides are equal when both options are given or neither is, so one test refuses the two
  // cases.
  if (options.lonlat.empty() == options.pixel.empty()) throw UsageError("probe takes one of --lonlat and --pixel");
  const double radius = global.planet.radius;
  std::optional<std::pair<int, int>> pixel;
  LonLat at{};
  FunContext context;
  if (!options.pixel.empty()) {
    const auto xy = NumbersFromText(options.pixel);
    // The comparisons are negated as a whole so that NaN, which fails every comparison, is
    // refused. With a width of 2048, X may be 0 to 2047. The floor test then turns away fractions
    // such as 3.5, so the casts below lose nothing.
    if (!xy || xy->size() != 2 || !((*xy)[0] >= 0 && (*xy)[0] < size.width) || !((*xy)[1] >= 0 && (*xy)[1] < size.height) ||
        (*xy)[0] != std::floor((*xy)[0]) || (*xy)[1] != std::floor((*xy)[1]))
      throw UsageError("--pixel takes X,Y, whole numbers within the --size " + std::to_string(size.width) + "x" +
                       std::to_string(size.height) + ", not " + Quoted(options.pixel));
    pixel.emplace(static_cast<int>((*xy)[0]), static_cast<int>((*xy)[1]));
    at = map.Centre(pixel->first, pixel->second);
    context = map.Context(pixel->first, pixel->second, radius);
  } else {
    const auto lonlat = NumbersFromText(options.lonlat);
    // Written so that a NaN latitude is refused. The longitude only has to be finite: 540 is
    // accepted here.
    if (!lonlat || lonlat->size() != 2 || !std::isfinite((*lonlat)[0]) || !((*lonlat)[1] >= -90.0 && (*lonlat)[1] <= 90.0))
      throw UsageError("--lonlat takes LON,LAT in degrees, a finite longitude and a latitude from -90 to 90, not " +
                       Quoted(options.lonlat));
    at = {(*lonlat)[0], (*lonlat)[1]};
    context = ContextAt(at, map.PixelArea(radius), radius);
  }

  Session session(global, map.PixelArea(radius));
  Json description = options.graph ? ReadGraphFile(*options.graph, io.in) : DefaultGraph();
  // A probe reports on the nodes themselves, so the render's output type is dropped unread. The
  // test for an object is needed because erasing a key from another kind of JSON value throws.
  if (description.is_object()) description.erase("output");
  Graph graph;
  FunContext editContext;
  GraphBuilder builder(session.module, graph, &editContext);
  // The root that Build returns is not needed: the probe goes over all the nodes the builder made.
  builder.Build(description);
  PrintWarnings(builder, io.err);
  ProbeResult result = Probe(builder.Nodes(), at, context);
  // Stays empty for --lonlat, where no pixel was named.
  result.pixel = pixel;
  if (options.json)
    io.out << DumpLine(ProbeJson(result)) << '\n';
  else
    PrintProbe(result, io.out);
  return 0;
}

int ServeCommand(const GlobalOptions& global, const ServeCommandOptions& options, Streams& io) {
#if VN_HAVE_SERVE
  const int threads = options.threads > 0 ? options.threads : AllCores();
  SignalStop signals;  // before any thread starts
  Session session(global, 0.0);
  LiveGraph::Source source;
  source.path = options.graph;
  source.builtIn = DefaultGraphText();
  source.maxBytes = kMaxGraphFileBytes;
  // The path is copied into the function, which LiveGraph may call long after this point. The
  // limits and messages match those for a graph file read by render.
  source.parse = [path = options.graph.value_or("")](const std::string& text) {
    try {
      return ParseJsonObject(text, kGraphIsANodeObject, JsonComments::Allowed);
    } catch (const Failure& e) {
      throw Failure("graph file " + Shortened(path, kPathLength) + ": " + e.what());
    }
  };
  // The empty second argument means that no type was given on the command line, so the graph
  // file's "output" decides, else Color.
  source.takeOutput = [](Json& description) { return TakeRenderedOutput(description, ""); };
  LiveGraph graph(session.module, session.planet.Radius(), source);
  ServeOptions serve;
  serve.listen = options.listen.empty() ? "127.0.0.1" : options.listen;
  serve.port = options.port;
  serve.threads = threads;
  // The text itself is compared, so any address but the two loopback spellings gets the warning.
  if (!options.listen.empty() && options.listen != "127.0.0.1" && options.listen != "::1")
    io.err << "nodehost: warning: listening on " << options.listen
           << ", which other machines may reach; the viewer has no password\n";
  Viewer viewer(graph, session.planet, serve);
  signals.Serve(viewer, [&](int port) {
    // Only an IPv6 address has colons; the URL needs brackets around it, or its last group could
    // not be told from the port.
    const bool v6 = serve.listen.find(':') != std::string::npos;
    io.out << "serving " << (options.graph ? *options.graph : std::string("the built-in graph")) << " at http://"
           << (v6 ? "[" + serve.listen + "]" : serve.listen) << ':' << port << "/ on " << threads
           << (threads == 1 ? " thread" : " threads") << " (Ctrl-C ends)" << std::endl;
  });
  io.out << "stopped" << std::endl;
  return 0;
#else
  (void)global, (void)options, (void)io;
  // The command exists in every build; here it ends with a message and not as an unknown command.
  throw Failure("serve is not part of this build: it needs cpp-httplib, which this platform's build lacks");
#endif
}

int GalleryCommand(const GlobalOptions& global, const std::string& directory, Streams& io) {
  Session session(global, 0.0);
  // WriteGallery returns before the first path is printed, so if it throws, no "wrote" line
  // appears even for images already made.
  for (const std::string& path : WriteGallery(session.module, session.planet, directory, AllCores()))
    io.out << "wrote " << path << '\n';
  return 0;
}

// Takes the options by value because it overwrites the plug-in, the planet and the seed with the
// global ones; whatever the caller put in those fields is lost. The exit code is that of
// RunValidate.
int ValidateCommand(const GlobalOptions& global, ValidateOptions options, Streams& io) {
  options.plugin = global.plugin;
  options.planet = global.planet;
  options.seed = global.planet.seed;
  return RunValidate(options, io.out, io.err);
}

}  // namespace nodehost
