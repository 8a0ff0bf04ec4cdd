// The commands, each given its parsed options. They return the exit
// status and throw Failure (status 1) or UsageError (status 2).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/planet.h"
#include "validate/validate.h"

namespace nodehost {

struct GlobalOptions {
  std::string plugin;
  PlanetSettings planet;
};

struct Streams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;
};

struct EvalOptions {
  std::string node;
  std::vector<std::string> sets;  // NAME=VALUE
  std::string output = "double";
  bool bypass = false;
  std::string minArea;  // empty: 0
  std::string at;       // empty: the origin
};

// A larger graph file is refused unread.
inline constexpr std::size_t kMaxGraphFileBytes = std::size_t{64} << 20;

struct RenderOptions {
  std::optional<std::string> graph;  // none: the built-in graph; "-": standard input
  std::string output = "planet.png";
  std::string size = "2048x1024";
  int threads = 0;    // 0: every core
  std::string type;   // "Color" or "double"; empty: the graph file's "output", else Color
  int depth = 0;      // bits per grey level of a double map, 8 or 16; 0: 16
  std::string range;  // "LOW,HIGH" of a double map; empty: found by a first pass
  bool quiet = false;  // no progress line, no summary
  std::string region;    // "W,S,E,N" in degrees; empty: the whole planet
  std::string node;      // the id of the node to draw; empty: the graph's root
  std::string colormap;  // a double map in these colours, with a legend strip
  bool stats = false;    // print the double map's statistics
};

struct ProbeOptions {
  std::optional<std::string> graph;  // as render's
  std::string lonlat;                // "LON,LAT" in degrees
  std::string pixel;                 // "X,Y" of a map of --size and --region
  std::string size = "2048x1024";    // the map whose pixel area the point gets
  std::string region;
  bool json = false;
};

struct ServeCommandOptions {
  std::optional<std::string> graph;  // none: the built-in graph
  int port = 8765;                   // 0: a free port
  std::string listen;                // empty: 127.0.0.1 alone
  int threads = 0;                   // that render tiles; 0: every core
};

// The program's version and, where the plug-in loads, the plug-in's: always 0.
int VersionCommand(const GlobalOptions& global, Streams& io);
int ListCommand(const GlobalOptions& global, bool json, Streams& io);
int EvalCommand(const GlobalOptions& global, const EvalOptions& options, Streams& io);
int BatchCommand(const GlobalOptions& global, const std::optional<std::string>& file, Streams& io);
int RenderCommand(const GlobalOptions& global, const RenderOptions& options, Streams& io);
// The value of every node of a graph at one point, with the area a render gives it.
int ProbeCommand(const GlobalOptions& global, const ProbeOptions& options, Streams& io);
// Serves the live viewer until Ctrl-C; prints the address to open.
int ServeCommand(const GlobalOptions& global, const ServeCommandOptions& options, Streams& io);
int GalleryCommand(const GlobalOptions& global, const std::string& directory, Streams& io);
// The plug-in, planet and seed come from the program's options.
int ValidateCommand(const GlobalOptions& global, ValidateOptions options, Streams& io);

// "WxH" with whole numbers from 1 to 65536.
struct MapSize {
  int width;
  int height;
};
MapSize ParseSize(const std::string& text);

}  // namespace nodehost
