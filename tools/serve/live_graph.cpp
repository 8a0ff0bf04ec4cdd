/*
 * Turns a graph's text into numbered versions and swaps them under readers that may still be using
 * an older one. Poll compares the file's stamp, then its text, and only a new text reaches Build,
 * which works outside the lock; the finished version is then published under it. The mutex covers
 * just the two version pointers and the shown error, so Poll must not run in two threads at once:
 * the stamp and last text are unguarded. Ranges are worked out later, under each version's own
 * mutex.
 */
#include "serve/live_graph.h"

#include <algorithm>
#include <system_error>

#include "hostkit/errors.h"
#include "hostkit/files.h"
#include "hostkit/platform.h"
#include "standin/fun_context.h"

namespace nodehost {

namespace {

// The map over which a Double layer's range is found: coarse, so that a
// version is ready at once.
constexpr int kRangeWidth = 256;
constexpr int kRangeHeight = 128;

}  // namespace

LiveGraph::LiveGraph(const PluginModule& module, double radius, Source source)
    : module_(module), radius_(radius), source_(std::move(source)) {
  // The stamp is taken before the text, so that a write between the two leaves an older stamp and
  // the next Poll reads again.
  stamp_ = StampOf();
  text_ = ReadText();
  current_ = Build(text_, 1);
}

std::optional<LiveGraph::Stamp> LiveGraph::StampOf() const {
  if (!source_.path) return std::nullopt;
  std::error_code error;
  const std::filesystem::path path = PathFromUtf8(*source_.path);
  const auto time = std::filesystem::last_write_time(path, error);
  if (error) return std::nullopt;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  return Stamp{time, size};
}

std::string LiveGraph::ReadText() const {
  if (!source_.path) return source_.builtIn;
  return ReadFileText(*source_.path, "graph file", source_.maxBytes);
}

GreyRange GraphVersion::RangeOf(std::size_t layer) const {
  const std::lock_guard lock(mutex_);
  ranges_.resize(layers.size());
  // The lock is held through the render, so a second caller waits and then finds the range stored.
  // A layer without a finite value stores 0 to 0 and is not rendered again. The index must be
  // below the number of layers.
  if (!ranges_[layer]) {
    MapOptions map;
    map.width = kRangeWidth;
    map.height = kRangeHeight;
    ranges_[layer] = FindRange(*layers[layer].node, radius_, map).value_or(GreyRange{0.0, 0.0});
  }
  return *ranges_[layer];
}

std::optional<GreyRange> GraphVersion::FoundRange(std::size_t layer) const {
  const std::lock_guard lock(mutex_);
  return layer < ranges_.size() ? ranges_[layer] : std::nullopt;
}

std::shared_ptr<GraphVersion> LiveGraph::Build(const std::string& text, std::uint64_t number) const {
  Json description = source_.parse(text);
  auto version = std::make_shared<GraphVersion>(number, radius_);
  const OutputType output = source_.takeOutput(description);
  FunContext editContext;
  GraphBuilder builder(module_, version->graph, &editContext);
  Function* root = builder.Build(description);
  version->nodes = builder.Nodes();
  for (const GraphBuilder::Made& made : version->nodes) {
    const bool isRoot = made.node == root;
    version->layers.push_back({made.id.empty() ? (made.path.empty() ? "/" : made.path) : made.id,
                               made.node->GetName(), made.node, isRoot && output == OutputType::Color});
    // The root first: the layer a page shows at first.
    if (isRoot) std::rotate(version->layers.begin(), version->layers.end() - 1, version->layers.end());
  }
  return version;
}

bool LiveGraph::Poll() {
  if (!source_.path) return false;
  const auto stamp = StampOf();
  // A file without a stamp is never taken as unchanged: each poll tries to read it, and a repeated
  // identical error returns false below.
  if (stamp && stamp == stamp_) return false;
  std::string text;
  std::string error;
  try {
    text = ReadText();
  } catch (const std::exception& e) {
    error = e.what();
  }
  // A file being written may be caught half-way: its stamp is looked at again
  // on the next poll.
  stamp_ = stamp;
  std::shared_ptr<GraphVersion> built;
  if (error.empty()) {
    if (text == text_) {
      // The text read before, back after a failed read: its own error, if any.
      error = textError_;
    } else {
      // Kept before building, so that a text that fails is not built again when only the stamp
      // changes. A failure uses up no number: after version 3, a bad text and then a good one give
      // version 4.
      text_ = text;
      try {
        built = Build(text, Current()->number + 1);
      } catch (const std::exception& e) {
        error = e.what();
      }
      textError_ = error;
    }
  }
  const std::lock_guard lock(mutex_);
  if (built) {
    previous_ = std::move(current_);
    current_ = std::move(built);
    error_.clear();
    return true;
  }
  const bool changed = error != error_;
  error_ = error;
  return changed;
}

std::shared_ptr<const GraphVersion> LiveGraph::Current() const {
  const std::lock_guard lock(mutex_);
  return current_;
}

std::shared_ptr<const GraphVersion> LiveGraph::Previous() const {
  const std::lock_guard lock(mutex_);
  return previous_;
}

std::string LiveGraph::Error() const {
  const std::lock_guard lock(mutex_);
  return error_;
}

}  // namespace nodehost
