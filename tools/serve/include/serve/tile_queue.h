// The tiles waiting to be rendered and the threads that render them, one tile a
// thread. A page tells which tiles it shows (SetView); a tile waiting for a page
// that no longer shows it is dropped rather than rendered, and of the rest the
// one nearest the middle of its page's view goes first. The number waiting is
// bounded: beyond it a request is turned away at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "serve/tiles.h"

namespace nodehost {

// The tiles a page shows: those of one zoom with columns x0 to x1 and rows y0
// to y1, ends included.
struct TileView {
  int zoom = 0;
  long long x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

class TileQueue {
 public:
  enum class Outcome { Done, Busy, Dropped, Stopped };
  // Views of this many pages are kept; the one set longest ago goes first.
  static constexpr std::size_t kMaxViews = 64;

  TileQueue(int threads, std::size_t maxWaiting);
  ~TileQueue();
  TileQueue(const TileQueue&) = delete;
  TileQueue& operator=(const TileQueue&) = delete;

  // Runs `work` for the tile on a render thread and waits for it; rethrows what
  // it threw. `client` names the page that asks, empty for none: the tile of no
  // page is never dropped. `view` is the number of the last view the page had
  // sent when it asked: a view of that number or below, which may reach the
  // server after the tile, does not drop it.
  Outcome Run(const std::string& client, const TileAddress& tile, const std::function<void()>& work,
              std::optional<std::uint64_t> view = std::nullopt);
  // The page's view from now on; the tiles it waits for outside it are dropped.
  // A page numbers its views: one numbered below the last it set came late
  // (its requests race each other) and is ignored, as is every view of a page
  // after one without a number. Returns whether the view was taken.
  bool SetView(const std::string& client, const TileView& view, std::optional<std::uint64_t> number = std::nullopt);
  // Turns away what waits and what comes; returns once no thread renders.
  void Stop();

  std::size_t Waiting() const;

 private:
  struct Job {
    const std::string& client;
    TileAddress tile;
    const std::function<void()>& work;
    std::optional<std::uint64_t> view;
    Outcome outcome = Outcome::Done;
    bool finished = false;
    std::exception_ptr error;
  };
  struct View {
    std::string client;
    TileView view;
    std::optional<std::uint64_t> number;
  };

  void Work();
  // The view of the job's page, or null when it has none.
  const TileView* ViewOf(const Job& job) const;
  void Finish(Job& job, Outcome outcome);

  std::size_t maxWaiting_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;      // the render threads
  std::condition_variable finished_;  // the waiting requests
  std::vector<Job*> waiting_;
  std::list<View> views_;             // the latest first
  bool stopping_ = false;
  std::mutex joining_;                // held by the Stop that joins the threads
  std::vector<std::thread> threads_;
};

}  // namespace nodehost
