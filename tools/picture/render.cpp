#include "picture/render.h"
#include "standin/fun_context.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <numbers>
#include <system_error>
#include <thread>

namespace nodehost {

namespace {

constexpr double kPi = std::numbers::pi;

}  // namespace

FunContext MapContext(int x, int y, int width, int height, double radius) {
  const double longitude = (x + 0.5) / width * 2.0 * kPi - kPi;
  const double latitude = kPi / 2.0 - (y + 0.5) / height * kPi;
  FunContext context;
  standin::SetPosition(context, {radius * std::cos(latitude) * std::cos(longitude),
                                 radius * std::cos(latitude) * std::sin(longitude), radius * std::sin(latitude)});
  context.minimumArea = (2.0 * kPi * radius / width) * (kPi * radius / height);
  return context;
}

void ParallelRows(int rows, int threads, const std::function<void(int)>& work,
                  const std::function<void(double)>& progress) {
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::exception_ptr error;
  int running = 0;

  const auto worker = [&] {
    try {
      for (int row; (row = next++) < rows;) {
        work(row);
        ++done;
      }
    } catch (...) {
      const std::lock_guard lock(mutex);
      if (!error) error = std::current_exception();
      next = rows;
    }
    const std::lock_guard lock(mutex);
    --running;
    finished.notify_all();
  };

  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads > 0 ? threads : 0));
  for (int i = 0; i < threads; ++i) {
    try {
      {
        const std::lock_guard lock(mutex);
        ++running;
      }
      pool.emplace_back(worker);
    } catch (const std::system_error&) {
      // No more threads to be had: the ones running do the work.
      const std::lock_guard lock(mutex);
      --running;
      break;
    }
  }
  if (pool.empty()) {
    ++running;
    worker();
  }
  {
    std::unique_lock lock(mutex);
    while (running > 0) {
      finished.wait_for(lock, std::chrono::milliseconds(100));
      if (progress && running > 0) {
        lock.unlock();
        progress(static_cast<double>(done.load()) / rows);
        lock.lock();
      }
    }
  }
  for (std::thread& thread : pool) thread.join();
  if (error) std::rethrow_exception(error);
  if (progress) progress(1.0);
}

namespace {

// Runs visit(x, y, context) for every pixel of the map, rows in parallel.
template <class Visit>
void ForEachPixel(double radius, const MapOptions& options, const Visit& visit) {
  ParallelRows(
      options.height, options.threads,
      [&](int y) {
        for (int x = 0; x < options.width; ++x) {
          FunContext context = MapContext(x, y, options.width, options.height, radius);
          visit(x, y, context);
        }
      },
      options.progress);
}

}  // namespace

Image RenderColors(Function& root, double radius, const MapOptions& options) {
  Image image(options.width, options.height);
  ForEachPixel(radius, options, [&](int x, int y, FunContext& context) {
    Color color;
    root.Eval(&color, &context);
    image.at(x, y) = ToRgb(color);
  });
  return image;
}

std::vector<double> RenderScalars(Function& root, double radius, const MapOptions& options) {
  std::vector<double> values(static_cast<std::size_t>(options.width) * static_cast<std::size_t>(options.height));
  ForEachPixel(radius, options, [&](int x, int y, FunContext& context) {
    double value = 0.0;
    root.Eval(&value, &context);
    values[static_cast<std::size_t>(y) * static_cast<std::size_t>(options.width) + static_cast<std::size_t>(x)] = value;
  });
  return values;
}

}  // namespace nodehost
