// The graph a viewer shows, following its file: each time the file's text
// changes it is read and built again, as a new version; a file that fails to
// read or build leaves the last good version in place and its error on show
// until the file is mended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/graph.h"
#include "hostkit/plugin_host.h"
#include "hostkit/json.h"
#include "hostkit/outputs.h"
#include "picture/render.h"

namespace nodehost {

// A node the viewer can draw as a layer: every node of the graph's file.
struct GraphLayer {
  std::string label;  // its id, else its path in the file ("/" for the root)
  std::string name;   // its display or source name
  Function* node = nullptr;
  bool color = false;  // drawn by default as its Color output, else as its double in a colormap
};

class GraphVersion {
 public:
  GraphVersion(std::uint64_t number_, double radius) : number(number_), radius_(radius) {}

  // The lowest and highest of a layer's double output over a coarse map of the
  // planet, found the first time it is asked, so that a version is ready at once
  // and every tile of the layer shares the range.
  GreyRange RangeOf(std::size_t layer) const;
  // The range where it is found already.
  std::optional<GreyRange> FoundRange(std::size_t layer) const;

  std::uint64_t number;
  Graph graph;
  std::vector<GraphLayer> layers;          // the graph's root first
  std::vector<GraphBuilder::Made> nodes;   // as the builder made them, for the probe

 private:
  double radius_;
  mutable std::mutex mutex_;
  mutable std::vector<std::optional<GreyRange>> ranges_;
};

class LiveGraph {
 public:
  // Parses a graph's text; throws Failure with the place of what is wrong.
  using Parse = std::function<Json(const std::string& text)>;
  // Takes the drawn output out of a node object, as render does: Color or Double.
  using TakeOutput = std::function<OutputType(Json& description)>;

  struct Source {
    std::optional<std::string> path;  // none: `builtIn`
    std::string builtIn;              // the text of the built-in graph
    std::size_t maxBytes = 0;         // a larger file is refused
    Parse parse;
    TakeOutput takeOutput;
  };

  // Builds the first version; throws Failure where it cannot, as render would.
  LiveGraph(const PluginModule& module, double radius, Source source);

  // Reads the file again if it changed since the last look; true when the
  // version or the error changed.
  bool Poll();

  std::shared_ptr<const GraphVersion> Current() const;
  // The version before the current one, which a page still shows while the
  // current one's tiles come; null at first.
  std::shared_ptr<const GraphVersion> Previous() const;
  // Why the file's latest text is not shown; empty when it is.
  std::string Error() const;
  const std::optional<std::string>& Path() const { return source_.path; }

 private:
  struct Stamp {
    std::filesystem::file_time_type time;
    std::uintmax_t size = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };

  std::shared_ptr<GraphVersion> Build(const std::string& text, std::uint64_t number) const;
  std::string ReadText() const;
  std::optional<Stamp> StampOf() const;

  const PluginModule& module_;
  double radius_;
  Source source_;
  std::optional<Stamp> stamp_;
  std::string text_;       // the text last read, good or not
  std::string textError_;  // why text_ does not build; empty when it does
  mutable std::mutex mutex_;
  std::shared_ptr<const GraphVersion> current_;
  std::shared_ptr<const GraphVersion> previous_;
  std::string error_;
};

}  // namespace nodehost
