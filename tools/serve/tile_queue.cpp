/*
 * Runs tile work on a fixed set of threads while each caller of Run waits for its own job. A job
 * lives on its caller's stack and the waiting list only points to it, so Run returns once a
 * worker, SetView or Stop has finished it. The views that pages send decide which job goes next
 * and which are dropped. One mutex guards jobs, views and the stopping flag.
 */
#include "serve/tile_queue.h"

#include <algorithm>
#include <limits>
#include <system_error>

namespace nodehost {

namespace {

bool Shows(const TileView& view, const TileAddress& tile) {
  return tile.zoom == view.zoom && tile.x >= view.x0 && tile.x <= view.x1 && tile.y >= view.y0 && tile.y <= view.y1;
}

// Twice the distance from the middle of the view, in tiles, squared.
long long Distance(const TileView& view, const TileAddress& tile) {
  // Doubling keeps the middle whole: columns 2 to 5 have their middle at 3.5, and tile 3 gives 6 -
  // 7 = -1.
  const long long dx = 2 * tile.x - (view.x0 + view.x1), dy = 2 * tile.y - (view.y0 + view.y1);
  return dx * dx + dy * dy;
}

}  // namespace

TileQueue::TileQueue(int threads, std::size_t maxWaiting) : maxWaiting_(maxWaiting) {
  for (int i = 0; i < std::max(threads, 1); ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      if (threads_.empty()) throw;
      break;  // the ones running do the work
    }
  }
}

TileQueue::~TileQueue() { Stop(); }

void TileQueue::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // Only waiting jobs are cut short; one already running ends normally and the join below waits
    // for it.
    for (Job* job : waiting_) Finish(*job, Outcome::Stopped);
    waiting_.clear();
  }
  wake_.notify_all();
  // Stop may come from several threads at once (a signal's and the server's
  // own end): one of them joins, the others wait for it.
  const std::lock_guard joining(joining_);
  for (std::thread& thread : threads_)
    if (thread.joinable()) thread.join();
}

std::size_t TileQueue::Waiting() const {
  const std::lock_guard lock(mutex_);
  return waiting_.size();
}

// The caller must hold the mutex, and the pointer is good only until views_ changes.
const TileView* TileQueue::ViewOf(const Job& job) const {
  if (job.client.empty()) return nullptr;
  for (const View& view : views_)
    if (view.client == job.client) return &view.view;
  return nullptr;
}

void TileQueue::Finish(Job& job, Outcome outcome) {
  job.outcome = outcome;
  job.finished = true;
  // All callers wait on one condition variable, so all are woken and each tests its own job.
  finished_.notify_all();
}

TileQueue::Outcome TileQueue::Run(const std::string& client, const TileAddress& tile, const std::function<void()>& work,
                                  std::optional<std::uint64_t> view) {
  Job job{client, tile, work, view, Outcome::Done, false, nullptr};
  std::unique_lock lock(mutex_);
  if (stopping_) return Outcome::Stopped;
  // Jobs already running are not counted.
  if (waiting_.size() >= maxWaiting_) return Outcome::Busy;
  waiting_.push_back(&job);
  wake_.notify_one();
  finished_.wait(lock, [&] { return job.finished; });
  if (job.error) std::rethrow_exception(job.error);
  return job.outcome;
}

bool TileQueue::SetView(const std::string& client, const TileView& view, std::optional<std::uint64_t> number) {
  const std::lock_guard lock(mutex_);
  const auto old = std::find_if(views_.begin(), views_.end(), [&](const View& v) { return v.client == client; });
  if (old != views_.end()) {
    // An equal number is taken as new; only a lower one is refused.
    if (number && old->number && *number < *old->number) return false;
    views_.erase(old);
  }
  views_.push_front({client, view, number});
  // The view set longest ago goes. Its page's waiting tiles then count as those of no page.
  if (views_.size() > kMaxViews) views_.pop_back();
  std::erase_if(waiting_, [&](Job* job) {
    const TileView* shown = ViewOf(*job);
    if (shown == nullptr || Shows(*shown, job->tile)) return false;
    // With a new view 7, a job sent under view 7 or later stays and one sent under 6 is dropped.
    if (number && job->view && *job->view >= *number) return false;  // asked for after this view
    Finish(*job, Outcome::Dropped);
    return true;
  });
  return true;
}

void TileQueue::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    // The nearest the middle of its view goes first; the tiles of no page in
    // the order they came.
    auto next = waiting_.begin();
    long long nearest = std::numeric_limits<long long>::max();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
      const TileView* shown = ViewOf(**it);
      // One below the starting value, so a job without a view can still be chosen. The strict
      // comparison leaves the earliest of equals in place.
      const long long distance = shown != nullptr ? Distance(*shown, (*it)->tile) : std::numeric_limits<long long>::max() - 1;
      if (distance < nearest) {
        nearest = distance;
        next = it;
      }
    }
    Job& job = **next;
    waiting_.erase(next);
    lock.unlock();
    try {
      job.work();
    } catch (...) {
      job.error = std::current_exception();
    }
    // The outcome is written under the lock, because the caller may return and destroy the job as
    // soon as it sees it finished.
    lock.lock();
    Finish(job, Outcome::Done);
  }
}

}  // namespace nodehost
