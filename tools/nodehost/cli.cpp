#include "nodehost/cli.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

#include <CLI/CLI.hpp>

#include "hostkit/errors.h"
#include "hostkit/files.h"
#include "hostkit/platform.h"
#include "hostkit/plugin_host.h"
#include "hostkit/messages.h"
#include "hostkit/numbers.h"
#include "hostkit/outputs.h"
#include "validate/validate.h"

namespace nodehost {

namespace {

// Error lines quote what the user typed; a line stays readable whatever that was.
constexpr std::size_t kErrorLineLength = 400;

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return Shortened(text, kErrorLineLength);
}

// Numbers on the command line are decimal, whatever CLI11 would make of "010" or
// "0x10", and out of range is refused rather than clamped.
template <class T>
CLI::Option* AddWhole(CLI::App& app, const std::string& name, T& target, T least, T most,
                      const std::string& description) {
  const std::string range = std::to_string(least) + " to " + std::to_string(most);
  return app
      .add_option_function<std::string>(
          name,
          [&target, name, range, least, most](const std::string& text) {
            const auto number = WholeNumberFromText(text, static_cast<std::uint64_t>(least),
                                                    static_cast<std::uint64_t>(most));
            if (!number) throw CLI::ValidationError(name, "takes a whole number from " + range + ", not " + Quoted(text));
            target = static_cast<T>(*number);
          },
          description)
      ->type_name("N")
      ->default_str(std::to_string(target));
}

CLI::Option* AddNumber(CLI::App& app, const std::string& name, double& target, const std::string& description) {
  return app
      .add_option_function<std::string>(
          name,
          [&target, name](const std::string& text) {
            const auto number = NumberFromText(text);
            if (!number) throw CLI::ValidationError(name, "takes a number; " + NumberTextProblem(text));
            target = *number;
          },
          description)
      ->type_name("X")
      ->default_str(NumberText(target));
}

void CheckPlanet(const PlanetSettings& planet) {
  if (!std::isfinite(planet.radius) || planet.radius <= 0.0)
    throw UsageError("--radius takes a length above 0");
  if (!std::isfinite(planet.seaLevel)) throw UsageError("--sea-level takes a finite length");
}

}  // namespace

// Parses the command line and runs `command`, turning every error into one line
// on standard error and its exit status.
template <class Command>
int Run(CLI::App& app, int argc, const char* const* argv, Streams& io, const Command& command) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e, io.out, io.err);
    const CLI::App* given = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
    io.err << "nodehost: " << OneLine(e.what()) << " (see nodehost " << (given ? given->get_name() + " " : "")
           << "--help)\n";
    return 2;
  }
  try {
    return command();
  } catch (const UsageError& e) {
    io.err << "nodehost: " << OneLine(e.what()) << '\n';
    return 2;
  } catch (const std::exception& e) {
    io.err << "nodehost: " << OneLine(e.what()) << '\n';
    return 1;
  } catch (...) {
    // Only a module throws what is not a std::exception; unwinding to here
    // has removed what the command left, such as a render's temporary file.
    io.err << "nodehost: " << ThrownText("the module") << '\n';
    return 1;
  }
}

int Main(int argc, const char* const* argv, Streams& io, const std::string& program) {
  CLI::App app("The reference host: loads a plug-in of function nodes through its five exports, evaluates its "
               "nodes and renders a planet with them.",
               "nodehost");
  // A command, or --version alone.
  app.require_subcommand(0, 1);
  // CLI11 reads "/name" as an option on Windows; here it stays a path, as elsewhere.
  app.allow_windows_style_options(false);

  GlobalOptions global;
  global.plugin = DefaultPluginPath(argc > 0 ? argv[0] : nullptr);
  app.add_option("--plugin", global.plugin, "The plug-in module to load")->capture_default_str();
  AddWhole<std::uint64_t>(app, "--seed", global.planet.seed, 0, std::numeric_limits<std::uint64_t>::max(),
                          "Seed of the built-in planet's terrain");
  AddNumber(app, "--radius", global.planet.radius, "Radius of the built-in planet");
  AddNumber(app, "--sea-level", global.planet.seaLevel, "Sea level above the radius");
  bool version = false;
  app.add_flag("--version", version, "Print the program's version and the plug-in's, then exit");

  bool listJson = false;
  CLI::App* list = app.add_subcommand("list", "The plug-in's about and version texts and its nodes with their parameters");
  list->add_flag("--json", listJson, "One JSON object instead of a table");

  EvalOptions eval;
  CLI::App* evalCommand = app.add_subcommand("eval", "Evaluate one node once and print the value");
  evalCommand->add_option("NODE", eval.node, "Display name of the node, such as \"Real Power\"")->required();
  evalCommand->add_option("--set", eval.sets, "NAME=VALUE: a number, X,Y,Z, R,G,B[,A], a text, or a JSON node object")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  evalCommand->add_option("--output", eval.output, "Output type: string, ColorA, Color, Quaternion, Vec4d, Vec3d, "
                                                   "Vec2d, double, int, or all")
      ->capture_default_str();
  evalCommand->add_flag("--bypass", eval.bypass, "Evaluate with coreBypass set");
  evalCommand->add_option("--min-area", eval.minArea, "The context's minimumArea (default 0)");
  evalCommand->add_option("--at", eval.at, "X,Y,Z: the context's position (default 0,0,0)");

  std::optional<std::string> batchFile;
  CLI::App* batch = app.add_subcommand("batch", "Answer JSON Lines requests, one answer line per request line");
  batch->add_option("FILE", batchFile, "Requests to read instead of standard input");

  RenderOptions render;
  CLI::App* renderCommand = app.add_subcommand("render", "Render a graph over an equirectangular map of the planet");
  renderCommand->add_option("GRAPH", render.graph,
                            "A JSON node object, - for standard input; the built-in planet graph if none");
  renderCommand->add_option("-o,--output", render.output,
                            "The PNG file to write; it appears once whole, replacing the old one (a failed or "
                            "interrupted render leaves that as it was); - writes it to standard output")
      ->capture_default_str();
  renderCommand->add_option("--size", render.size, "WxH in pixels, 1 to 65536 on a side")->capture_default_str();
  AddWhole(*renderCommand, "--threads", render.threads, 1, 1024, "Threads to render on (default: every core)")
      ->default_str("");
  renderCommand->add_option("--type", render.type,
                            "The output of the graph to draw: Color, a colour map (8-bit RGB), or double, a "
                            "greyscale map (default: the graph file's \"output\", else Color)");
  AddWhole(*renderCommand, "--depth", render.depth, 8, 16, "Bits per grey level of a double map: 16 (default) or 8")
      ->default_str("");
  renderCommand->add_option("--range", render.range,
                            "LOW,HIGH: the values of the lowest and the highest grey level of a double map; values "
                            "outside clamp, and not-a-number is level 0 (black). Default: the lowest and highest "
                            "finite value, found by a first pass over the map. Printed, and written into the PNG "
                            "as the tEXt chunk \"Range\" (\"LOW HIGH\")");
  renderCommand->add_flag("-q,--quiet", render.quiet,
                          "Neither the progress line (shown only when standard error is a terminal) nor the summary");
  renderCommand->add_option("--region", render.region,
                            "LON0,LAT0,LON1,LAT1: the part of the planet to draw, in degrees (west, south, east, "
                            "north); each pixel gets the minimum area of its own size, so detail grows as the region "
                            "shrinks. Default: the whole planet, -180,-90,180,90");
  renderCommand->add_option("--node", render.node, "Draw the node with this \"id\" instead of the graph's root");
  renderCommand->add_option("--colormap", render.colormap,
                            "Draw a double map in colours, with a legend strip of the range below: viridis "
                            "(sequential), coolwarm (diverging) or terrain");
  renderCommand->add_flag("--stats", render.stats,
                          "Print the double map's lowest, highest and mean value, its percentiles and a histogram");

  ProbeOptions probe;
  CLI::App* probeCommand = app.add_subcommand(
      "probe", "Print the value of every node of a graph at one point, with the minimum area a render gives it");
  probeCommand->add_option("GRAPH", probe.graph, "A JSON node object, - for standard input; the built-in graph if none");
  probeCommand->add_option("--lonlat", probe.lonlat, "LON,LAT: the point, in degrees");
  probeCommand->add_option("--pixel", probe.pixel, "X,Y: the centre of this pixel of the map of --size and --region");
  probeCommand->add_option("--size", probe.size, "WxH of the map whose pixel area the point gets")->capture_default_str();
  probeCommand->add_option("--region", probe.region, "LON0,LAT0,LON1,LAT1 of that map (default: the whole planet)");
  probeCommand->add_flag("--json", probe.json, "One JSON object instead of a table");

  std::string galleryDir;
  CLI::App* gallery = app.add_subcommand("gallery", "Draw the blend-type sheet and maps of the scalar nodes");
  gallery->add_option("-o,--output", galleryDir, "The folder to write the PNG files into")->required();

  ServeCommandOptions serve;
  CLI::App* serveCommand = app.add_subcommand("serve", "Show the planet as a live map in the browser: pan, zoom, click "
                                                       "for every node's value; follows edits of the graph file");
  serveCommand->add_option("GRAPH", serve.graph, "A JSON node object; the built-in planet graph if none");
  AddWhole(*serveCommand, "--port", serve.port, 0, 65535, "The port to listen on; 0: a free one");
  serveCommand->add_option("--listen", serve.listen,
                           "The address to listen on (default 127.0.0.1, this machine alone); any other is "
                           "reachable from elsewhere");
  AddWhole(*serveCommand, "--threads", serve.threads, 1, 1024, "Threads that render tiles (default: every core)")
      ->default_str("");

  ValidateOptions validate;
  CLI::App* validateCommand = app.add_subcommand(
      "validate", "Test the plug-in as a host would: registry, node life, hostile values, state, threads; "
                  "--seed seeds its random choices too");
  AddWhole(*validateCommand, "--strictness", validate.strictness, 1, kMaxStrictness, "More cases at each step");
  AddWhole(*validateCommand, "--threads", validate.threads, 1, kMaxValidateThreads,
           "Threads that evaluate the same nodes at once");
  validateCommand->add_flag("--list", validate.list, "Print the id of every check, those of each node too, and exit");
  validateCommand->add_option("--only", validate.only, "Run only this check: an id from --list, or a family such as "
                                                        "hostile; repeat for more")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  validateCommand->add_option("--skip", validate.skip, "Leave out this check or family; repeat for more")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  AddNumber(*validateCommand, "--timeout", validate.timeout, "Seconds a check may run before it fails; 0: no limit");
  validateCommand->add_flag("--in-process", validate.inProcess,
                            "Run the checks in this process, for a debugger: a crash ends the run");
  validateCommand->add_option("--report", validate.report, "Write every check, its failures and time to this JSON file");
  validateCommand->add_option("--junit", validate.junit, "Write a JUnit XML report to this file");
  // Hidden: how a child process reports to the validator that started it.
  AddWhole(*validateCommand, "--jobs", validate.jobs, 1, kMaxValidateJobs,
           "Checks that run at once, each in a process of its own (default: every core); the report keeps their order")
      ->default_str("");
  validateCommand->add_option("--channel", validate.channel)->group("");
  validateCommand->add_option("--hung", validate.hung)->group("")->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  validateCommand->footer(
      "Each check runs in a process of its own: a crash or a hang fails that check, with what it was doing, and the "
      "run goes on. "
      "The validator sees what a module answers. A node that loses memory, or that writes a member while several "
      "threads evaluate it, passes as long as its answers are right: only a sanitizer sees those. Build with the "
      "preset asan or tsan, build the module with -fsanitize=address or -fsanitize=thread, and validate with that "
      "build's nodehost (docs/module-authors.md):\n"
      "  cmake --preset asan && cmake --build --preset asan\n"
      "  ASAN_OPTIONS=detect_leaks=1 build/asan/bin/nodehost validate --plugin MODULE\n"
      "  cmake --preset tsan && cmake --build --preset tsan\n"
      "  TSAN_OPTIONS=halt_on_error=1 build/tsan/bin/nodehost validate --plugin MODULE");

  // Options of the whole program may also follow the command.
  for (CLI::App* command : {list, evalCommand, batch, renderCommand, probeCommand, gallery, serveCommand, validateCommand})
    command->fallthrough();

  int status = Run(app, argc, argv, io, [&] {
    // An empty path would open the program itself. The path stays as given for
    // messages; loading makes it absolute (ModuleToLoad).
    if (global.plugin.empty()) throw UsageError("--plugin takes the path of a module, not an empty text");
    if (version) {
      if (!app.get_subcommands().empty()) throw UsageError("--version takes no command");
      return VersionCommand(global, io);
    }
    if (app.get_subcommands().empty()) throw UsageError("A subcommand is required (see nodehost --help)");
    CheckPlanet(global.planet);
    if (*list) return ListCommand(global, listJson, io);
    if (*evalCommand) return EvalCommand(global, eval, io);
    if (*batch) return BatchCommand(global, batchFile, io);
    if (*renderCommand) return RenderCommand(global, render, io);
    if (*probeCommand) return ProbeCommand(global, probe, io);
    if (*gallery) return GalleryCommand(global, galleryDir, io);
    if (*serveCommand) return ServeCommand(global, serve, io);
    if (*validateCommand) {
      // The checks run in the nodehost beside this program: itself, or for a
      // program that embeds this command line, such as a test, the real one.
      validate.program = !program.empty() ? program
                                             : Utf8(ProgramDirectory(argc > 0 ? argv[0] : nullptr) / NodehostFileName());
      return ValidateCommand(global, validate, io);
    }
    return 2;
  });
  // What was written only counts once it is out: a full disk or a closed
  // standard output fails the command.
  io.out.flush();
  if (!io.out) {
    const std::string reason = WriteError(io.out);
    io.err << "nodehost: cannot write standard output" << (reason.empty() ? "" : ": " + reason) << '\n';
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace nodehost
