/*
 * Defines the command line of nodehost and runs the command it names. Main binds options to local
 * variables, registers the commands from a table and hands a lambda to Run. Run parses, which
 * fills those variables, and then calls the lambda, which checks the shared settings and starts
 * the chosen command. The option callbacks hold references, so what they write to has to outlive
 * the parse. Misuse ends with status 2 and other errors with 1, each told in one line; a command
 * that returns gives its own status, which a failed write of the output turns from 0 into 1.
 */
#include "nodehost/cli.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>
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

// Line breaks become spaces and trailing ones go, so "bad\nvalue\n" comes out as "bad value"
// before it is cut to the limit.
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
  // Built now and copied into the callback, which runs at parse time, when this function's locals
  // are gone. `target` is held by reference and must still exist then.
  const std::string range = std::to_string(least) + " to " + std::to_string(most);
  // The default shown in the help is the target's value at this moment, so it has to be set before
  // the option is added. An option that is not given leaves the target alone.
  return app
      .add_option_function<std::string>(
          name,
          [&target, name, range, least, most](const std::string& text) {
            // The limits go through uint64 so that the full range of a seed fits. `least` must not
            // be negative: -1 would become 18446744073709551615.
            const auto number = WholeNumberFromText(text, static_cast<std::uint64_t>(least),
                                                    static_cast<std::uint64_t>(most));
            // A ValidationError is a ParseError, so Run reports it with status 2. The target is
            // written only after this test, so a refused text leaves it unchanged.
            if (!number) throw CLI::ValidationError(name, "takes a whole number from " + range + ", not " + Quoted(text));
            target = static_cast<T>(*number);
          },
          description)
      ->type_name("N")
      ->default_str(std::to_string(target));
}

CLI::Option* AddNumber(CLI::App& app, const std::string& name, double& target, const std::string& description) {
  // Works as AddWhole does but takes no limits: a rule such as a radius above 0 has to be checked
  // after the parse.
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
  // The finite test is needed for NaN and infinity: neither is <= 0, so the second test alone
  // would let them through.
  if (!std::isfinite(planet.radius) || planet.radius <= 0.0)
    throw UsageError("--radius takes a length above 0");
  // Zero and negative levels are accepted, since the level is measured from the radius.
  if (!std::isfinite(planet.seaLevel)) throw UsageError("--sea-level takes a finite length");
}

// The options of validate, whose checks are in tools/validate.
void AddValidateOptions(CLI::App& c, ValidateOptions& options) {
  AddWhole(c, "--strictness", options.strictness, 1, kMaxStrictness, "More cases at each step");
  AddWhole(c, "--threads", options.threads, 1, kMaxValidateThreads,
           "Threads that evaluate the same nodes at once");
  c.add_flag("--list", options.list, "Print the id of every check, those of each node too, and exit");
  // An option bound to a list would take every value that follows it. expected(1) limits each use
  // to one value, and TakeAll gathers the repeats: `--only a --only b` gives two entries.
  c.add_option("--only", options.only, "Run only this check: an id from --list, or a family such as "
                                                        "hostile; repeat for more")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  c.add_option("--skip", options.skip, "Leave out this check or family; repeat for more")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  AddNumber(c, "--timeout", options.timeout, "Seconds a check may run before it fails; 0: no limit");
  c.add_flag("--in-process", options.inProcess,
                            "Run the checks in this process, for a debugger: a crash ends the run");
  c.add_option("--rules", options.rules,
               "The module's promises about its outputs, one NODE | OUTPUT | RULE a line "
               "(default: MODULE.rules beside the module, where there is one)");
  c.add_option("--report", options.report, "Write every check, its failures and time to this JSON file");
  c.add_option("--junit", options.junit, "Write a JUnit XML report to this file");
  // The later default_str replaces the number that AddWhole took from options.jobs, because the
  // default is described in words.
  AddWhole(c, "--jobs", options.jobs, 1, kMaxValidateJobs,
           "Checks that run at once, each in a process of its own (default: every core); the report keeps their order")
      ->default_str("");
  // Hidden: how a child process reports to the validator that started it.
  c.add_option("--channel", options.channel)->group("");
  c.add_option("--hung", options.hung)->group("")->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  c.footer(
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
}

// A whole number that must be one of a few, such as --depth 8 or 16.
CLI::Option* AddOneOf(CLI::App& app, const std::string& name, int& target, std::vector<int> allowed,
                      const std::string& description) {
  // For {8, 16} the first pass gives "8" and the second appends " or 16", the wording of the error
  // message.
  std::string names;
  for (int each : allowed) names += (names.empty() ? std::string() : " or ") + std::to_string(each);
  return app.add_option_function<std::string>(
      name,
      [&target, name, names, allowed](const std::string& text) {
        // The bound of 1073741824 keeps the number within int, so neither cast below can change
        // it.
        const auto number = WholeNumberFromText(text, 0, 1u << 30);
        // The missing number is tested first, since *number must not be read without one.
        if (!number || std::find(allowed.begin(), allowed.end(), static_cast<int>(*number)) == allowed.end())
          throw CLI::ValidationError(name, "takes " + names + ", not " + Quoted(text));
        target = static_cast<int>(*number);
      },
      description)->type_name("N");
}

}  // namespace

// Parses the command line and runs `command`, turning every error into one line
// on standard error and its exit status.
template <class Command>
int Run(CLI::App& app, int argc, const char* const* argv, Streams& io, const Command& command) {
  // Parsing and running have a try block each, because their errors are told differently: only a
  // parse error adds a pointer to --help.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also throws for --help, with exit code 0. app.exit then prints the help text to
    // io.out, and this is no error.
    if (e.get_exit_code() == 0) return app.exit(e, io.out, io.err);
    // The hint names the command if one was parsed: `nodehost render --depth 9` points to
    // `nodehost render --help`, a bad option without a command to `nodehost --help`.
    const CLI::App* given = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
    io.err << "nodehost: " << OneLine(e.what()) << " (see nodehost " << (given ? given->get_name() + " " : "")
           << "--help)\n";
    return 2;
  }
  try {
    return command();
  } catch (const UsageError& e) {
    // Misuse found only after parsing, such as `--radius 0`, gets the same status as a parse
    // error. This handler has to stand before the general one, which returns 1.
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
  // Set before the option is added, because capture_default_str copies the current value into the
  // help. argv[0] is read only if there is one.
  global.plugin = DefaultPluginPath(argc > 0 ? argv[0] : nullptr);
  app.add_option("--plugin", global.plugin, "The plug-in module to load")->capture_default_str();
  // The type is spelt out because the literal 0 is an int and the other arguments are 64-bit, so T
  // could not be deduced.
  AddWhole<std::uint64_t>(app, "--seed", global.planet.seed, 0, std::numeric_limits<std::uint64_t>::max(),
                          "Seed of the built-in planet's terrain");
  AddNumber(app, "--radius", global.planet.radius, "Radius of the built-in planet");
  AddNumber(app, "--sea-level", global.planet.seaLevel, "Sea level above the radius");
  bool version = false;
  app.add_flag("--version", version, "Print the program's version and the plug-in's, then exit");

  // The commands, one row each: name, help, whether it loads the module, its
  // options, and what it runs. Each option is checked where it is added here,
  // or once by the command it belongs to.
  bool listJson = false;
  EvalOptions eval;
  // Stays unset when FILE is not given, which tells standard input apart from a named file.
  std::optional<std::string> batchFile;
  RenderOptions render;
  ProbeOptions probe;
  std::string galleryDir;
  ServeCommandOptions serve;
  ValidateOptions validate;
  // `options` is called once for each row while the commands are registered, `run` only for the
  // command that was parsed. Both capture locals of Main by reference, so a row must not outlive
  // this call.
  struct CommandRow {
    const char* name;
    const char* help;
    bool needsModule;
    std::function<void(CLI::App&)> options;
    std::function<int()> run;
  };
  // A row's index here is also the index of its App in `parsed`. needsModule only decides whether
  // an empty --plugin path is refused before `run` is called.
  const CommandRow commands[] = {
      {"list", "The plug-in's about and version texts and its nodes with their parameters", true,
       [&](CLI::App& c) { c.add_flag("--json", listJson, "One JSON object instead of a table"); },
       [&] { return ListCommand(global, listJson, io); }},
      {"eval", "Evaluate one node, or one of the host's sources, once and print the value", true,
       [&](CLI::App& c) {
         c.add_option("NODE", eval.node, "Display name of the node, such as \"Real Power\", or a host source such as mix")
             ->required();
         // The limit of one value matters beside a positional: in `eval --set A=1 mix` the list
         // would otherwise take mix as well and leave NODE without a value.
         c.add_option("--set", eval.sets, "NAME=VALUE: a number, X,Y,Z, R,G,B[,A], a text, or a JSON node object")
             ->expected(1)
             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
         c.add_option("--output", eval.output, "Output type: string, ColorA, Color, Quaternion, Vec4d, Vec3d, "
                                               "Vec2d, double, int, or all")
             ->capture_default_str();
         c.add_flag("--bypass", eval.bypass, "Evaluate with coreBypass set");
         c.add_option("--min-area", eval.minArea, "The context's minimumArea (default 0)");
         c.add_option("--at", eval.at, "X,Y,Z: the context's position (default 0,0,0)");
       },
       [&] { return EvalCommand(global, eval, io); }},
      {"batch", "Answer JSON Lines requests, one answer line per request line", true,
       [&](CLI::App& c) { c.add_option("FILE", batchFile, "Requests to read instead of standard input"); },
       [&] { return BatchCommand(global, batchFile, io); }},
      {"render", "Render a graph over an equirectangular map of the planet", true,
       [&](CLI::App& c) {
         c.add_option("GRAPH", render.graph, "A JSON node object, - for standard input; the built-in planet graph if none");
         c.add_option("-o,--output", render.output,
                      "The PNG file to write; it appears once whole, replacing the old one (a failed or "
                      "interrupted render leaves that as it was); - writes it to standard output")
             ->capture_default_str();
         c.add_option("--size", render.size, "WxH in pixels, 1 to 65536 on a side")->capture_default_str();
         // As with --jobs of validate, the help describes the default in words, so the number in
         // render.threads is not shown.
         AddWhole(c, "--threads", render.threads, 1, 1024, "Threads to render on (default: every core)")->default_str("");
         c.add_option("--type", render.type,
                      "The output of the graph to draw: Color, a colour map (8-bit RGB), or double, a "
                      "greyscale map (default: the graph file's \"output\", else Color)");
         // Through AddOneOf a depth of 12 is refused while parsing, with "takes 8 or 16", and
         // RenderCommand is not called.
         AddOneOf(c, "--depth", render.depth, {8, 16}, "Bits per grey level of a double map: 16 (default) or 8");
         c.add_option("--range", render.range,
                      "LOW,HIGH: the values of the lowest and the highest grey level of a double map; values "
                      "outside clamp, and not-a-number is level 0 (black). Default: the lowest and highest "
                      "finite value, found by a first pass over the map. Printed, and written into the PNG "
                      "as the tEXt chunk \"Range\" (\"LOW HIGH\")");
         c.add_flag("-q,--quiet", render.quiet,
                    "Neither the progress line (shown only when standard error is a terminal) nor the summary");
         c.add_option("--region", render.region,
                      "LON0,LAT0,LON1,LAT1: the part of the planet to draw, in degrees (west, south, east, "
                      "north); each pixel gets the minimum area of its own size, so detail grows as the region "
                      "shrinks. Default: the whole planet, -180,-90,180,90");
         c.add_option("--node", render.node, "Draw the node with this \"id\" instead of the graph's root");
         c.add_option("--colormap", render.colormap,
                      "Draw a double map in colours, with a legend strip of the range below: viridis "
                      "(sequential), coolwarm (diverging) or terrain");
         c.add_flag("--stats", render.stats,
                    "Print the double map's lowest, highest and mean value, its percentiles and a histogram");
       },
       [&] { return RenderCommand(global, render, io); }},
      {"probe", "Print the value of every node of a graph at one point, with the minimum area a render gives it", true,
       [&](CLI::App& c) {
         c.add_option("GRAPH", probe.graph, "A JSON node object, - for standard input; the built-in graph if none");
         c.add_option("--lonlat", probe.lonlat, "LON,LAT: the point, in degrees");
         c.add_option("--pixel", probe.pixel, "X,Y: the centre of this pixel of the map of --size and --region");
         c.add_option("--size", probe.size, "WxH of the map whose pixel area the point gets")->capture_default_str();
         c.add_option("--region", probe.region, "LON0,LAT0,LON1,LAT1 of that map (default: the whole planet)");
         c.add_flag("--json", probe.json, "One JSON object instead of a table");
       },
       [&] { return ProbeCommand(global, probe, io); }},
      {"gallery", "Draw the blend-type sheet and maps of the scalar nodes", true,
       [&](CLI::App& c) {
         // There is no default folder, so leaving the option out is a parse error and ends with
         // status 2 before the command runs.
         c.add_option("-o,--output", galleryDir, "The folder to write the PNG files into")->required();
       },
       [&] { return GalleryCommand(global, galleryDir, io); }},
      {"serve",
       "Show the planet as a live map in the browser: pan, zoom, click for every node's value; follows edits of "
       "the graph file",
       true,
       [&](CLI::App& c) {
         c.add_option("GRAPH", serve.graph, "A JSON node object; the built-in planet graph if none");
         // 65535 is the highest port TCP has, so a larger number is refused here and not when the
         // server starts to listen.
         AddWhole(c, "--port", serve.port, 0, 65535, "The port to listen on; 0: a free one");
         c.add_option("--listen", serve.listen,
                      "The address to listen on (default 127.0.0.1, this machine alone); any other is "
                      "reachable from elsewhere");
         AddWhole(c, "--threads", serve.threads, 1, 1024, "Threads that render tiles (default: every core)")
             ->default_str("");
       },
       [&] { return ServeCommand(global, serve, io); }},
      {"validate",
       "Test the plug-in as a host would: registry, node life, hostile values, state, threads; --seed seeds its "
       "random choices too",
       true, [&](CLI::App& c) { AddValidateOptions(c, validate); },
       [&] {
         // The checks run in the nodehost beside this program: itself, or for a
         // program that embeds this command line, such as a test, the real one.
         validate.program = !program.empty() ? program
                                             : Utf8(ProgramDirectory(argc > 0 ? argv[0] : nullptr) / NodehostFileName());
         // `global` goes along because --plugin and --seed are options of the whole program and
         // not of this command.
         return ValidateCommand(global, validate, io);
       }},
  };
  // The pointers stay valid, since app owns its subcommands and lives to the end of Main.
  std::vector<CLI::App*> parsed;
  for (const CommandRow& row : commands) {
    CLI::App* command = app.add_subcommand(row.name, row.help);
    // The options are added to the subcommand and not to app, so that eval, render and gallery can
    // each have an --output with a meaning of its own.
    row.options(*command);
    // Options of the whole program may also follow the command.
    command->fallthrough();
    parsed.push_back(command);
  }

  // The lambda is called only after a successful parse; until then `global` and `version` hold
  // nothing but defaults.
  int status = Run(app, argc, argv, io, [&] {
    // Handled before the loop, so the planet's settings are not checked here: `--version --radius
    // 0` still reaches VersionCommand.
    if (version) {
      if (!app.get_subcommands().empty()) throw UsageError("--version takes no command");
      // The same test as in the loop, needed again because this path returns before it gets there.
      if (global.plugin.empty()) throw UsageError("--plugin takes the path of a module, not an empty text");
      return VersionCommand(global, io);
    }
    for (std::size_t i = 0; i < parsed.size(); ++i) {
      // An App converts to true once it has been parsed. At most one command is allowed, so the
      // first match is the only one.
      if (!*parsed[i]) continue;
      // An empty path would open the program itself. The path stays as given
      // for messages; loading makes it absolute (ModuleToLoad).
      if (commands[i].needsModule && global.plugin.empty())
        throw UsageError("--plugin takes the path of a module, not an empty text");
      // Done here for whichever command was chosen, so that none starts with a radius of 0 or NaN.
      CheckPlanet(global.planet);
      return commands[i].run();
    }
    // Reached with neither a command nor --version. The parser has to allow zero commands for the
    // sake of --version, so a missing one is reported here, with status 2.
    throw UsageError("A subcommand is required (see nodehost --help)");
  });
  // What was written only counts once it is out: a full disk or a closed
  // standard output fails the command.
  io.out.flush();
  // A stream keeps its failed state, so this also catches a write that failed before the flush,
  // that of the help text included.
  if (!io.out) {
    const std::string reason = WriteError(io.out);
    io.err << "nodehost: cannot write standard output" << (reason.empty() ? "" : ": " + reason) << '\n';
    // A status that already tells of a failure stays: 2 for misuse remains 2, and only 0 becomes
    // 1.
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace nodehost
