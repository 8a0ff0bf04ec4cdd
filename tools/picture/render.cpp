#include "picture/render.h"

#include "picture/colormap.h"
#include "picture/map_stats.h"
#include "standin/core.h"
#include "standin/fun_context.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace nodehost {

namespace {

// How often the caller hears of the rows done.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

// Rows a streamed render holds per thread: room for the threads to run ahead
// of the writer while it compresses, and for a slow row not to stall the rest.
// Wide rows get fewer of them, down to one a thread and one being written.
constexpr int kBandRowsPerThread = 2;
constexpr int kFewestBandRows = 16;
constexpr std::size_t kBandBytes = std::size_t{64} << 20;

// Starts up to `count` threads running `worker`; fewer when the system has no
// more to give.
std::vector<std::thread> StartThreads(int count, const std::function<void()>& worker) {
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  for (int i = 0; i < count; ++i) {
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // the ones running do the work
    }
  }
  return pool;
}

}  // namespace

FunContext MapContext(int x, int y, int width, int height, double radius) {
  return MapGeometry{width, height, Region{}}.Context(x, y, radius);
}

RowPoints PrepareRow(const MapGeometry& map, int y, double radius) {
  // Each pixel's point is worked out once, here, for the planet and the
  // evaluation alike.
  thread_local std::vector<Vec3d> positions;
  const auto width = static_cast<std::size_t>(std::max(map.width, 0));
  positions.resize(width);
  for (std::size_t x = 0; x < width; ++x)
    positions[x] = standin::Position(map.Context(static_cast<int>(x), y, radius));
  const double area = map.PixelArea(radius);
  const auto* planet = dynamic_cast<const NoisePlanet*>(standin::Planet(*globalCore));
  if (planet != nullptr && width > 0) planet->PrepareRow(positions.data(), width, area);
  return {positions.data(), area};
}

FunContext ContextOf(const RowPoints& row, int x) {
  FunContext context;
  standin::SetPosition(context, row.positions[x]);
  context.minimumArea = row.area;
  return context;
}

void ParallelRows(int rows, int threads, const std::function<void(int)>& work,
                  const std::function<void(int)>& progress) {
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::exception_ptr error;
  // Every thread is counted before it starts, so that none ends uncounted; the
  // ones that could not start are taken off again.
  int running = std::max(threads, 0);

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

  std::vector<std::thread> pool = StartThreads(threads, worker);
  {
    const std::lock_guard lock(mutex);
    running -= std::max(threads, 0) - static_cast<int>(pool.size());
  }
  if (pool.empty()) {
    ++running;
    worker();
  }
  {
    std::unique_lock lock(mutex);
    while (running > 0) {
      finished.wait_for(lock, kProgressInterval);
      if (progress && running > 0) {
        lock.unlock();
        progress(done.load());
        lock.lock();
      }
    }
  }
  for (std::thread& thread : pool) thread.join();
  if (error) std::rethrow_exception(error);
  if (progress) progress(rows);
}

int StreamSlots(int rows, int bandRows, std::size_t rowBytes, int threads) {
  if (rows <= 0) return 0;
  bandRows = std::clamp(bandRows, 1, rows);
  const int bands = (rows + bandRows - 1) / bandRows;
  const int workers = std::max(threads, 1);
  const std::size_t bandBytes = static_cast<std::size_t>(bandRows) * rowBytes;
  const int roomFor = static_cast<int>(std::min<std::size_t>(kBandBytes / std::max<std::size_t>(bandBytes, 1), 1 << 20));
  // In rows: one a thread and one being written at the least, a few a thread
  // where there is room; bands of several rows one more, the one being filled.
  const auto inBands = [&](int rowCount) { return (rowCount + bandRows - 1) / bandRows + (bandRows > 1 ? 1 : 0); };
  const int fewest = inBands(workers + 1);
  const int wanted = inBands(std::max(kFewestBandRows, kBandRowsPerThread * workers));
  return std::min(bands, std::max(fewest, std::min(roomFor, wanted)));
}

void StreamBands(int rows, int bandRows, std::size_t rowBytes, int threads,
                 const std::function<void(int, std::uint8_t*)>& produce, const BandVisit& finish,
                 const BandVisit& consume, const std::function<void(int)>& progress) {
  if (rows <= 0) return;
  bandRows = std::clamp(bandRows, 1, rows);
  const int slots = StreamSlots(rows, bandRows, rowBytes, threads);
  const std::size_t bandBytes = static_cast<std::size_t>(bandRows) * rowBytes;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(slots) * bandBytes);
  const auto bandStart = [&](int band) { return buffer.data() + static_cast<std::size_t>(band % slots) * bandBytes; };
  const auto rowStart = [&](int row) {
    return bandStart(row / bandRows) + static_cast<std::size_t>(row % bandRows) * rowBytes;
  };
  const auto rowsIn = [&](int band) { return std::min(bandRows, rows - band * bandRows); };

  std::mutex mutex;
  std::condition_variable bandDone;   // the writer waits for the next band
  std::condition_variable bandFreed;  // the threads wait for room
  std::vector<int> rowsDone(static_cast<std::size_t>(slots), 0);  // rows produced of the band a slot holds
  std::vector<int> finished(static_cast<std::size_t>(slots), -1);  // the band each slot holds, once finished
  int next = 0;                       // the next row to take
  int written = 0;                    // bands consumed
  bool stop = false;
  std::exception_ptr error;
  const auto fail = [&](std::unique_lock<std::mutex>& lock) {
    if (!lock.owns_lock()) lock.lock();
    if (!error) error = std::current_exception();
    stop = true;
    bandDone.notify_all();
    bandFreed.notify_all();
  };

  const auto worker = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      bandFreed.wait(lock, [&] { return stop || next >= rows || next / bandRows < written + slots; });
      if (stop || next >= rows) return;
      const int row = next++;
      const int band = row / bandRows;
      const auto slot = static_cast<std::size_t>(band % slots);
      lock.unlock();
      try {
        produce(row, rowStart(row));
      } catch (...) {
        fail(lock);
        return;
      }
      lock.lock();
      if (++rowsDone[slot] < rowsIn(band)) continue;
      // The band's last row: the thread that made it finishes the band.
      if (finish) {
        lock.unlock();
        try {
          finish(band % slots, band * bandRows, rowsIn(band), bandStart(band));
        } catch (...) {
          fail(lock);
          return;
        }
        lock.lock();
      }
      finished[slot] = band;
      if (band == written) bandDone.notify_one();
    }
  };

  std::vector<std::thread> pool = StartThreads(threads, worker);
  auto reported = std::chrono::steady_clock::now();
  const auto report = [&](int done) {
    const auto now = std::chrono::steady_clock::now();
    if (!progress || now - reported < kProgressInterval) return;
    reported = now;
    progress(done);
  };

  const int bands = (rows + bandRows - 1) / bandRows;
  if (pool.empty()) {
    // No thread could start: the calling thread does it all, a band at a time.
    for (int band = 0; band < bands; ++band) {
      for (int row = band * bandRows; row < band * bandRows + rowsIn(band); ++row) produce(row, rowStart(row));
      if (finish) finish(band % slots, band * bandRows, rowsIn(band), bandStart(band));
      consume(band % slots, band * bandRows, rowsIn(band), bandStart(band));
      report(band * bandRows + rowsIn(band));
    }
  } else {
    std::unique_lock lock(mutex);
    try {
      while (written < bands && !stop) {
        const auto slot = static_cast<std::size_t>(written % slots);
        const auto ready = [&] { return stop || finished[slot] == written; };
        if (bandDone.wait_for(lock, kProgressInterval, ready) && !stop) {
          lock.unlock();
          consume(written % slots, written * bandRows, rowsIn(written), bandStart(written));
          lock.lock();
          rowsDone[slot] = 0;
          ++written;
          bandFreed.notify_all();
        }
        const int done = std::min(rows, written * bandRows);
        lock.unlock();
        report(done);
        lock.lock();
      }
    } catch (...) {
      fail(lock);
    }
    // Every band is consumed or the render failed: the threads still waiting
    // for room end.
    stop = true;
    bandFreed.notify_all();
    lock.unlock();
    for (std::thread& thread : pool) thread.join();
    if (error) std::rethrow_exception(error);
  }
  if (progress) progress(rows);
}

void StreamRows(int rows, std::size_t rowBytes, int threads, const std::function<void(int, std::uint8_t*)>& produce,
                const std::function<void(int, const std::uint8_t*)>& consume, const std::function<void(int)>& progress) {
  StreamBands(
      rows, 1, rowBytes, threads, produce, nullptr,
      [&](int, int row, int, const std::uint8_t* bytes) { consume(row, bytes); }, progress);
}

Image RenderColors(Function& root, double radius, const MapOptions& options) {
  const std::vector<Color> colors = RenderValues<Color>(root, radius, options);
  Image image(options.width, options.height);
  std::transform(colors.begin(), colors.end(), image.pixels.begin(), ToRgb);
  return image;
}

std::vector<double> RenderScalars(Function& root, double radius, const MapOptions& options) {
  return RenderValues<double>(root, radius, options);
}

unsigned GreyLevel(double value, GreyRange range, unsigned top) {
  // Halved, so that the span of the widest range stays finite.
  const double t = (value / 2.0 - range.low / 2.0) / (range.high / 2.0 - range.low / 2.0);
  if (!(t > 0.0)) return 0;  // not-a-number, the low end and below, and a range of one value
  if (t >= 1.0) return top;
  return static_cast<unsigned>(t * top + 0.5);
}

std::optional<GreyRange> FindRange(Function& root, double radius, const MapOptions& options) {
  const RowEvaluator rows(root, options.Geometry(), radius);
  std::mutex mutex;
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  ParallelRows(
      options.height, options.threads,
      [&](int y) {
        std::vector<double> values(static_cast<std::size_t>(options.width));
        rows.Row(y, values.data());
        double rowLow = std::numeric_limits<double>::infinity();
        double rowHigh = -std::numeric_limits<double>::infinity();
        for (double value : values) {
          if (!std::isfinite(value)) continue;
          rowLow = std::min(rowLow, value);
          rowHigh = std::max(rowHigh, value);
        }
        const std::lock_guard lock(mutex);
        low = std::min(low, rowLow);
        high = std::max(high, rowHigh);
      },
      options.progress);
  if (low > high) return std::nullopt;
  return GreyRange{low, high};
}

void RenderPng(Function& root, double radius, const MapOptions& options, const PngPixels& pixels, PngStream& png,
               MapStats* stats) {
  const RowEvaluator rows(root, options.Geometry(), radius);
  const int width = options.width;
  const GreyRange range = pixels.range;
  // The row's pixels from its values: picked here, once for the map.
  std::function<void(int, std::uint8_t*)> produce;
  if (pixels.format == PixelFormat::Rgb8 && pixels.colormap == nullptr) {
    produce = [&](int y, std::uint8_t* row) {
      std::vector<Color> colors(static_cast<std::size_t>(width));
      rows.Row(y, colors.data());
      for (int x = 0; x < width; ++x) {
        const Rgb rgb = ToRgb(colors[static_cast<std::size_t>(x)]);
        row[3 * x] = rgb.r;
        row[3 * x + 1] = rgb.g;
        row[3 * x + 2] = rgb.b;
      }
    };
  } else {
    const auto scalars = [&rows, width, stats](int y) {
      std::vector<double> values(static_cast<std::size_t>(width));
      rows.Row(y, values.data());
      if (stats != nullptr) stats->AddRow(values.data(), width);
      return values;
    };
    if (pixels.format == PixelFormat::Rgb8) {
      const Colormap& map = *pixels.colormap;
      produce = [&, scalars](int y, std::uint8_t* row) {
        const std::vector<double> values = scalars(y);
        for (int x = 0; x < width; ++x) {
          const Rgb rgb = MapColor(map, values[static_cast<std::size_t>(x)], range);
          row[3 * x] = rgb.r;
          row[3 * x + 1] = rgb.g;
          row[3 * x + 2] = rgb.b;
        }
      };
    } else if (pixels.format == PixelFormat::Grey8) {
      produce = [&, scalars](int y, std::uint8_t* row) {
        const std::vector<double> values = scalars(y);
        for (int x = 0; x < width; ++x)
          row[x] = static_cast<std::uint8_t>(GreyLevel(values[static_cast<std::size_t>(x)], range, 255));
      };
    } else {
      produce = [&, scalars](int y, std::uint8_t* row) {
        const std::vector<double> values = scalars(y);
        for (int x = 0; x < width; ++x) {
          const auto level = static_cast<std::uint16_t>(GreyLevel(values[static_cast<std::size_t>(x)], range, 65535));
          std::memcpy(row + 2 * x, &level, sizeof level);
        }
      };
    }
  }
  // The threads that finish a band of rows filter and deflate it too; the
  // calling thread writes the bands in order.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(BytesPerPixel(pixels.format));
  std::vector<PngStream::Band> bands(
      static_cast<std::size_t>(StreamSlots(options.height, png.BandRows(), rowBytes, options.threads)));
  StreamBands(
      options.height, png.BandRows(), rowBytes, options.threads, produce,
      [&](int slot, int firstRow, int count, const std::uint8_t* bandRows) {
        png.CompressBand(bandRows, firstRow, count, bands[static_cast<std::size_t>(slot)]);
      },
      [&](int slot, int, int, const std::uint8_t*) { png.WriteBand(bands[static_cast<std::size_t>(slot)]); },
      options.progress);
}

}  // namespace nodehost
