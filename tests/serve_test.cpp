// The viewer's parts that need no network: the tile grid and its edges, a
// tile as the region render of its edges, the tile cache's bound and order,
// the queue's bound, its dropping of tiles that left a page's view and its
// order, and a graph that follows its file; and, where the HTTP server is
// built, a viewer stopped before it listens.
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <numbers>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hostkit/planet.h"
#include "hostkit/plugin_host.h"
#include "nodehost_run.h"
#include "picture/colormap.h"
#include "picture/default_graph.h"
#include "picture/render.h"
#include "serve/live_graph.h"
#if VN_HAVE_SERVER
#include "serve/server.h"
#endif
#include "serve/tile_cache.h"
#include "serve/tile_queue.h"
#include "serve/tile_render.h"
#include "serve/tiles.h"
#include "standin/core.h"

namespace nodehost {
namespace {

// Metres, as every area below is in square metres: at zoom 0 a pixel of a 256 pixel tile is 2 * pi
// * 6371000 / 512, about 78184 m, on each side.
constexpr double kRadius = 6371000.0;

// Zoom z has 2 * 2^z columns and 2^z rows, so that each tile spans as many degrees of longitude as
// of latitude. At the deepest zoom, 16, that is 131072 by 65536.
TEST(TileGrid, HasTwiceAsManyColumnsAsRowsAtEveryZoom) {
  EXPECT_EQ(TileColumns(0), 2);
  EXPECT_EQ(TileRows(0), 1);
  EXPECT_EQ(TileColumns(kMaxZoom), 131072);
  EXPECT_EQ(TileRows(kMaxZoom), 65536);
}

TEST(TileGrid, TilesCoverTheWorldEdgeToEdge) {
  struct Case {
    TileAddress tile;
    Region region;  // west, south, east, north
  };
  // A tile spans 180 / 2^zoom degrees, counted east from -180 and south from 90. Zoom 2, column 3,
  // row 1: the span is 45, so west is -180 + 3 * 45 = -45 and north is 90 - 45 = 45. The edges are
  // compared without a tolerance: dividing 180 by a power of two is exact in a double, and so are
  // these sums.
  for (const Case& c : {Case{{0, 0, 0, 256}, {-180, -90, 0, 90}}, Case{{0, 1, 0, 256}, {0, -90, 180, 90}},
                        Case{{1, 2, 1, 256}, {0, -90, 90, 0}}, Case{{2, 3, 1, 64}, {-45, 0, 0, 45}},
                        Case{{kMaxZoom, 131071, 65535, 256}, {180 - 180.0 / 65536, -90, 180, -90 + 180.0 / 65536}}}) {
    const Region r = RegionOf(c.tile);
    EXPECT_EQ(std::tie(r.west, r.south, r.east, r.north), std::tie(c.region.west, c.region.south, c.region.east, c.region.north))
        << "zoom " << c.tile.zoom << " tile " << c.tile.x << "," << c.tile.y;
    EXPECT_EQ(RegionProblem(r), "");
    const MapGeometry g = GeometryOf(c.tile);
    EXPECT_EQ(std::tie(g.width, g.height), std::tie(c.tile.size, c.tile.size));
  }
  // Neighbours share their edges exactly.
  EXPECT_EQ(RegionOf({9, 77, 40, 256}).east, RegionOf({9, 78, 40, 256}).west);
  // Rows count southwards, so the south edge of row 40 is the north edge of row 41. A difference
  // in the last bit would already show as a seam between two tiles rendered apart.
  EXPECT_EQ(RegionOf({9, 77, 40, 256}).south, RegionOf({9, 77, 41, 256}).north);
}

TEST(TileGrid, PixelAreaShrinksFourfoldAZoomDownToAFewMetres) {
  double previous = GeometryOf({0, 0, 0, 256}).PixelArea(kRadius);
  constexpr double kPi = std::numbers::pi;
  // A tile of zoom 0 is half the equator wide and a whole meridian high, 256 pixels each way,
  // hence 512 pixels for the full circle.
  EXPECT_DOUBLE_EQ(previous, (2 * kPi * kRadius / 512) * (kPi * kRadius / 256));
  for (int zoom = 1; zoom <= kMaxZoom; ++zoom) {
    const double area = GeometryOf({zoom, 1, 0, 256}).PixelArea(kRadius);
    // Within the rounding of the edges' difference in radians, which grows as the tiles shrink.
    EXPECT_NEAR(area * 4 / previous, 1.0, 1e-9) << "zoom " << zoom;
    previous = area;
  }
  // The loop leaves the area of the deepest zoom in previous. The side of a pixel there is 78184 /
  // 65536, about 1.19 m.
  EXPECT_NEAR(std::sqrt(previous), 1.19, 0.01) << "metres a pixel at the deepest zoom";
  // Half the pixels across the same tile make each pixel twice as wide and twice as high.
  EXPECT_DOUBLE_EQ(GeometryOf({3, 0, 0, 128}).PixelArea(kRadius), 4 * GeometryOf({3, 0, 0, 256}).PixelArea(kRadius));
}

TEST(TileGrid, TileAtFindsTheTileHoldingAPoint) {
  struct Case {
    LonLat at;
    int zoom;
    int x, y;
  };
  // Points on an edge go to the tile east and south of it: 0,0 at zoom 1 gives column 180 / 90 = 2
  // and row 90 / 90 = 1. The map's own east and south edges have no such tile, so 180,-90 must
  // come back to the last column and row instead of column 2, row 1. An ordinary point,
  // -30.5,12.25 at zoom 3 with spans of 22.5: 149.5 / 22.5 = 6.6 gives column 6, and 77.75 / 22.5
  // = 3.5 gives row 3.
  for (const Case& c : {Case{{-180, 90}, 0, 0, 0}, Case{{180, -90}, 0, 1, 0}, Case{{0, 0}, 1, 2, 1},
                        Case{{-0.001, 0.001}, 1, 1, 0}, Case{{179.9999, -89.9999}, kMaxZoom, 131071, 65535},
                        Case{{-30.5, 12.25}, 3, 6, 3}}) {
    const TileAddress tile = TileAt(c.at, c.zoom);
    EXPECT_EQ(std::tie(tile.x, tile.y), std::tie(c.x, c.y)) << c.at.longitude << "," << c.at.latitude;
    const Region r = RegionOf(tile);
    // Both ends are inclusive because several of the points lie exactly on a tile's edge.
    EXPECT_TRUE(r.west <= c.at.longitude && c.at.longitude <= r.east && r.south <= c.at.latitude &&
                c.at.latitude <= r.north);
  }
}

TEST(TileGrid, ParsesOnlyTilesOnTheMap) {
  struct Case {
    const char *zoom, *x, *y, *size;
    bool good;
    const char* why;
  };
  // The limits of column and row follow from the zoom: column 1 is the last at zoom 0, while
  // column 131071 is still good at zoom 16. Leading zeros pass; signs, fractions, hexadecimal and
  // numbers too long for an integer are refused, each with a message that names the part at fault.
  const Case cases[] = {
      {"0", "1", "0", "", true, ""},
      {"16", "131071", "65535", "512", true, ""},
      {"00003", "0", "0", "16", true, ""},
      {"0", "2", "0", "", false, "the column takes a whole number from 0 to 1, not \"2\""},
      {"0", "0", "1", "", false, "the row takes a whole number from 0 to 0, not \"1\""},
      {"17", "0", "0", "", false, "the zoom takes a whole number from 0 to 16, not \"17\""},
      {"16", "131072", "0", "", false, "the column takes a whole number from 0 to 131071"},
      {"-1", "0", "0", "", false, "the zoom takes"},
      {"1", "-1", "0", "", false, "the column takes"},
      {"1", "1.5", "0", "", false, "the column takes"},
      {"1", "0x1", "0", "", false, "the column takes"},
      {"", "0", "0", "", false, "the zoom takes"},
      {"1", "0", "99999999999999999999999", "", false, "the row takes"},
      {"1", "0", "0", "15", false, "the tile size takes a whole number from 16 to 512, not \"15\""},
      {"1", "0", "0", "513", false, "the tile size takes"},
      {"1", "0", "0", "1000000000", false, "the tile size takes"},
  };
  for (const Case& c : cases) {
    std::string why;
    const auto tile = ParseTile(c.zoom, c.x, c.y, c.size, why);
    EXPECT_EQ(tile.has_value(), c.good) << c.zoom << "/" << c.x << "/" << c.y << " size " << c.size;
    if (!c.good) {
      EXPECT_THAT(why, ::testing::HasSubstr(c.why));
    }
  }
  std::string why;
  // A size left out is not an error but stands for the default size.
  EXPECT_EQ(ParseTile("3", "5", "2", "", why), (TileAddress{3, 5, 2, kDefaultTileSize}));
}

// The default graph on the built-in planet, installed as serve installs it.
class TileOfTheDefaultGraph : public ::testing::Test {
 protected:
  TileOfTheDefaultGraph()
      : module_(PluginModule::Load(VN_PLUGIN_PATH)), planet_(PlanetSettings{}), field_(planet_), scope_(&planet_, &field_) {}
  // Built on the first call and kept, so that each render in a test evaluates the same nodes.
  Function& Root() {
    if (!root_) root_ = builder_.Build(DefaultGraph());
    return *root_;
  }

  const PluginModule& module_;
  // The order of these members matters: field_ is made from planet_, and scope_ holds the
  // addresses of both. Members are made in this order and destroyed in the reverse one, so the
  // scope ends before what it points to.
  NoisePlanet planet_;
  TileField field_;
  standin::PlanetScope scope_;
  Graph graph_;
  FunContext editContext_;
  GraphBuilder builder_{module_, graph_, &editContext_};
  Function* root_ = nullptr;
};

// Each tile is rendered twice, as colours and as scalars through a colormap, and must match the
// region render of its edges in every byte. The tiles run from half the world to a small patch,
// since the sampling area changes with the zoom.
TEST_F(TileOfTheDefaultGraph, IsTheRegionRenderOfItsEdgesInColourAndInAColormap) {
  const Colormap& viridis = *FindColormap("viridis");
  for (const TileAddress tile : {TileAddress{0, 1, 0, 32}, TileAddress{5, 40, 9, 16}, TileAddress{14, 9000, 5000, 16}}) {
    MapOptions map;
    map.width = map.height = tile.size;
    map.threads = 2;
    map.region = RegionOf(tile);
    // The region render with its planet object sampling at its pixel's area.
    PlanetField mapField(planet_, map.Geometry().PixelArea(kRadius));
    // Declared outside the block below so that the results outlive mapScope, which has to end
    // before the tiles are rendered with the fixture's own field.
    std::optional<Image> colors;
    std::vector<double> values;
    {
      const standin::PlanetScope mapScope(&mapField);
      colors = RenderColors(Root(), kRadius, map);
      values = RenderScalars(Root(), kRadius, map);
    }
    // The counterpart of mapField's area: without it field_ would sample at its area outside a
    // tile, and the deeper tiles would differ from the map.
    const TileField::Use use(field_, GeometryOf(tile).PixelArea(kRadius));
    const GreyRange range{0.2, 0.7};
    const std::vector<std::uint8_t> colorTile = RenderTile(Root(), tile, {}, kRadius);
    const std::vector<std::uint8_t> valueTile = RenderTile(Root(), tile, {&viridis, range}, kRadius);
    int differ = 0, distinct = 0;
    // A tile is packed as three bytes a pixel, so pixel 32, the first of the second row of a 32
    // pixel tile, is at bytes 96 to 98.
    for (std::size_t i = 0; i < colors->pixels.size(); ++i) {
      const Rgb c = colors->pixels[i], v = MapColor(viridis, values[i], range);
      differ += c.r != colorTile[3 * i] || c.g != colorTile[3 * i + 1] || c.b != colorTile[3 * i + 2];
      differ += v.r != valueTile[3 * i] || v.g != valueTile[3 * i + 1] || v.b != valueTile[3 * i + 2];
      distinct += values[i] != values[0];
    }
    EXPECT_EQ(differ, 0) << "zoom " << tile.zoom << " tile " << tile.x << "," << tile.y;
    EXPECT_GT(distinct, 0) << "a tile of one value proves little";
  }
}

TEST_F(TileOfTheDefaultGraph, PlanetObjectSamplesAtTheAreaOfTheTileBeingRendered) {
  // 0.6 and 0.8 squared add up to 1, so the point lies on the sphere.
  const Vec3d point{kRadius * 0.6, kRadius * 0.8, 0.0};
  const double coarse = GeometryOf({}).PixelArea(kRadius), fine = GeometryOf({12, 0, 0, 256}).PixelArea(kRadius);
  PlanetField coarseField(planet_, coarse), fineField(planet_, fine);
  // The two areas must give different values here, or the comparisons that follow could not tell
  // which one field_ used.
  ASSERT_NE(coarseField.SampleAt(point), fineField.SampleAt(point));
  EXPECT_EQ(field_.SampleAt(point), coarseField.SampleAt(point));  // outside a tile
  {
    const TileField::Use use(field_, fine);
    EXPECT_EQ(field_.SampleAt(point), fineField.SampleAt(point));
    // The thread is joined while use is still alive, so what it reads shows that a tile's area
    // holds for the rendering thread alone and not for the whole field.
    double other = 0.0;
    std::thread([&] { other = field_.SampleAt(point); }).join();
    EXPECT_EQ(other, coarseField.SampleAt(point)) << "another thread samples at its own area";
  }
  EXPECT_EQ(field_.SampleAt(point), coarseField.SampleAt(point));
}

TEST(TileCache, DropsTheLeastRecentlyUsedBeyondItsBytes) {
  // Room for two pictures of 100 bytes but not for three: the third would make 300, so one has to
  // go.
  TileCache cache(250);
  const auto png = [](char c) { return std::make_shared<const std::string>(100, c); };
  const TileKey a{1, 0, 0, {3, 1, 1, 256}}, b{1, 0, 0, {3, 1, 2, 256}}, c{1, 0, 0, {3, 1, 3, 256}};
  cache.Put(a, png('a'));
  cache.Put(b, png('b'));
  // Finding counts as use. Without this line a would be the oldest, and c would push out a instead
  // of b.
  ASSERT_NE(cache.Find(a), nullptr);  // a is now the most recent
  cache.Put(c, png('c'));
  EXPECT_EQ(cache.Find(b), nullptr);
  EXPECT_EQ(*cache.Find(a), std::string(100, 'a'));
  EXPECT_EQ(*cache.Find(c), std::string(100, 'c'));
  EXPECT_EQ(cache.Bytes(), 200u);
  // Another version, layer, look or size is another tile.
  for (TileKey other : {TileKey{2, 0, 0, a.tile}, TileKey{1, 1, 0, a.tile}, TileKey{1, 0, 2, a.tile},
                        TileKey{1, 0, 0, {3, 1, 1, 128}}})
    EXPECT_EQ(cache.Find(other), nullptr);
  cache.Put(a, png('A'));  // replaced, not counted twice
  EXPECT_EQ(cache.Bytes(), 200u);
  EXPECT_EQ(*cache.Find(a), std::string(100, 'A'));
  // A picture of 300 bytes can never fit in 250. It must be left out without emptying the cache
  // for it, so the count stays at two.
  cache.Put(b, std::make_shared<const std::string>(300, 'x'));  // larger than the whole cache
  EXPECT_EQ(cache.Find(b), nullptr);
  EXPECT_EQ(cache.Count(), 2u);
}

// A render thread held busy until the test lets it go.
class HeldQueue : public ::testing::Test {
 protected:
  // One render thread and room for three waiting tiles. The constructor returns only when the
  // first tile's work has started, so that tile occupies the thread and takes none of the three
  // places, and whatever a test asks for next has to wait.
  HeldQueue() : queue_(1, 3) {
    first_ = std::async(std::launch::async, [this] {
      return queue_.Run("", {0, 0, 0, 256}, [this] {
        started_.set_value();
        released_.get_future().wait();
      });
    });
    started_.get_future().wait();
  }
  // The release comes first, as the held work would otherwise never end and the wait would hang. A
  // test that has already called get() leaves first_ invalid, and such a future must not be waited
  // on.
  ~HeldQueue() override {
    Release();
    if (first_.valid()) first_.wait();
  }
  // Asks for a tile from a thread of its own, because Run returns only with the tile's outcome.
  // The work records the tile in order_, which lets a test see the order of rendering and that a
  // dropped tile never ran.
  std::future<TileQueue::Outcome> Ask(const std::string& client, TileAddress tile,
                                      std::optional<std::uint64_t> view = std::nullopt) {
    // Captured by value: the call is still waiting in the queue after Ask has returned and its
    // parameters are gone.
    auto answer = std::async(std::launch::async, [=, this] {
      return queue_.Run(
          client, tile,
          [=, this] {
            const std::lock_guard lock(mutex_);
            order_.push_back(tile);
          },
          view);
    });
    const std::size_t before = queue_.Waiting();
    // Waits for the number of waiting tiles to change, so that the test goes on with this tile
    // queued. The tries are bounded, at 2000 sleeps of 1 ms, since a tile asked for after the
    // release may be taken up before it is ever seen waiting.
    for (int i = 0; i < 2000 && queue_.Waiting() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return answer;
  }
  // A promise throws when it is set a second time. The flag lets the destructor release again
  // after a test has done so.
  void Release() {
    if (!released) released_.set_value(), released = true;
  }

  TileQueue queue_;
  std::promise<void> started_;
  std::promise<void> released_;
  bool released = false;
  std::future<TileQueue::Outcome> first_;
  std::mutex mutex_;
  std::vector<TileAddress> order_;
};

TEST_F(HeldQueue, TurnsAwayTilesBeyondItsBound) {
  auto a = Ask("", {1, 0, 0, 256}), b = Ask("", {1, 1, 0, 256}), c = Ask("", {1, 2, 0, 256});
  // Called on the test's own thread, as a refusal comes back at once. The tile under render does
  // not count towards the bound: a, b and c alone fill it.
  EXPECT_EQ(queue_.Run("", {1, 3, 0, 256}, [] { FAIL() << "rendered a tile beyond the bound"; }),
            TileQueue::Outcome::Busy);
  Release();
  for (auto* answer : {&a, &b, &c}) EXPECT_EQ(answer->get(), TileQueue::Outcome::Done);
  EXPECT_EQ(first_.get(), TileQueue::Outcome::Done);
}

TEST_F(HeldQueue, DropsTilesThatLeftTheirPagesViewAndRendersTheNearestFirst) {
  // A view is a zoom, then its first column and row, then its last column and row, both ends
  // included.
  queue_.SetView("page", {3, 0, 0, 7, 3});
  auto far = Ask("page", {3, 0, 0, 256});
  auto gone = Ask("page", {3, 15, 0, 256});
  auto near = Ask("page", {3, 4, 2, 256});
  queue_.SetView("page", {3, 0, 0, 7, 7});  // scrolled down: column 15 is out of view
  EXPECT_EQ(gone.get(), TileQueue::Outcome::Dropped);
  auto other = Ask("another", {3, 15, 0, 256});  // another page's view is its own
  // Nothing but the drop has been decided so far, as the thread is still held; the release lets it
  // choose among the three tiles left.
  Release();
  EXPECT_EQ(far.get(), TileQueue::Outcome::Done);
  EXPECT_EQ(near.get(), TileQueue::Outcome::Done);
  EXPECT_EQ(other.get(), TileQueue::Outcome::Done);
  // A zoom change drops the tiles of the old zoom; a view that comes late,
  // numbered below the last, changes nothing.
  EXPECT_TRUE(queue_.SetView("page", {4, 0, 0, 31, 15}, 7));
  auto deep = Ask("page", {4, 20, 10, 256});
  EXPECT_FALSE(queue_.SetView("page", {3, 0, 0, 7, 7}, 6));
  EXPECT_EQ(deep.get(), TileQueue::Outcome::Done);
  // Four of the five tiles asked for: the work of the dropped one never ran. The middle of the
  // view is near 3.5,3.5, so 4,2 comes before 0,0 although it was asked for later.
  ASSERT_EQ(order_.size(), 4u);
  EXPECT_EQ(order_[0], (TileAddress{3, 4, 2, 256})) << "the tile nearest the middle of the view first";
  EXPECT_EQ(order_[1], (TileAddress{3, 0, 0, 256}));
}

TEST_F(HeldQueue, AViewThatReachesTheServerAfterATileAskedUnderItDropsNothing) {
  queue_.SetView("page", {3, 0, 0, 7, 7}, 4);
  // The page zoomed, sent view 5 and asked for a tile of zoom 4; the tile came first.
  auto deeper = Ask("page", {4, 20, 10, 256}, 5);
  // The last argument is the number of the view the page had when it asked. A tile is judged only
  // by views numbered above its own, so view 4, of zoom 3, does not touch the tile of zoom 4 asked
  // under view 5.
  auto older = Ask("page", {3, 1, 1, 256}, 4);
  queue_.SetView("page", {4, 16, 8, 23, 15}, 5);
  // The answer arrives while the render thread is still held: a dropped tile's caller does not
  // wait for a thread to come free.
  EXPECT_EQ(older.get(), TileQueue::Outcome::Dropped) << "asked under view 4, not in view 5";
  // A view sent after the tile was asked for, without it, drops it.
  queue_.SetView("page", {5, 0, 0, 7, 7}, 6);
  EXPECT_EQ(deeper.get(), TileQueue::Outcome::Dropped);
  auto kept = Ask("page", {5, 1, 1, 256}, 6);
  // A later view that still holds the tile keeps it: column 1, row 1 is within 0 to 3 both ways.
  queue_.SetView("page", {5, 0, 0, 3, 3}, 7);
  Release();
  EXPECT_EQ(kept.get(), TileQueue::Outcome::Done);
}

TEST_F(HeldQueue, StopTurnsAwayWhatWaitsAndWhatComes) {
  auto waiting = Ask("", {1, 0, 0, 256});
  // On a thread of its own, so that the test can reach Release even if Stop waits for the held
  // tile. The waiting tile must be answered before that release.
  std::thread stopper([this] { queue_.Stop(); });
  EXPECT_EQ(waiting.get(), TileQueue::Outcome::Stopped);
  Release();
  stopper.join();
  EXPECT_EQ(queue_.Run("", {1, 0, 0, 256}, [] {}), TileQueue::Outcome::Stopped);
}

// A signal's stop and the server's own end both stop the queue, at once.
TEST(TileQueue, StopsFromTwoThreadsAtOnce) {
  // Whether the two calls overlap is a matter of timing, so it is tried on fifty fresh queues.
  for (int round = 0; round < 50; ++round) {
    TileQueue queue(4, 16);
    std::thread first([&] { queue.Stop(); });
    std::thread second([&] { queue.Stop(); });
    first.join();
    second.join();
    EXPECT_EQ(queue.Run("", {1, 0, 0, 256}, [] {}), TileQueue::Outcome::Stopped);
  }
}

// The work runs on a render thread, where an exception that escaped would end the program. It has
// to reach the caller of Run instead and leave the queue able to render the next tile.
TEST(TileQueue, RethrowsWhatTheWorkThrew) {
  TileQueue queue(2, 4);
  EXPECT_THROW(queue.Run("", {0, 0, 0, 256}, [] { throw std::runtime_error("no tile"); }), std::runtime_error);
  EXPECT_EQ(queue.Run("", {0, 0, 0, 256}, [] {}), TileQueue::Outcome::Done);
}

class LiveGraphFile : public testing_nodehost::TempFiles {
 protected:
  LiveGraph::Source SourceAt(const std::filesystem::path& path) {
    LiveGraph::Source source;
    source.path = path.string();
    source.maxBytes = 1 << 20;
    source.parse = [](const std::string& text) { return ParseJson(text); };
    // Fixes the output as a double whatever the graph says, which is why the layer is drawn in a
    // colormap rather than in its own colours.
    source.takeOutput = [](Json&) { return OutputType::Double; };
    return source;
  }
  // The stream is a temporary, closed at the end of its statement, so the text is written out
  // before the stamp is moved. Each write moves it one second further than the last: two writes at
  // the same clock time T get T + 1 and T + 2.
  void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    // A new stamp even on a file system whose clock is coarse.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(++edits_));
  }
  int edits_ = 0;
  const PluginModule& module_ = PluginModule::Load(VN_PLUGIN_PATH);
};

// Poll is called by hand, so each step is one edit followed by one look at the file. It returns
// true when anything changed, a new error as much as a new version.
TEST_F(LiveGraphFile, ReloadsOnAChangeAndKeepsTheLastGoodVersionThroughAnError) {
  const auto path = Temp("graph.json");
  Write(path, R"({"node": "Real Power", "set": {"Base": 2, "Exponent": 3}})");
  LiveGraph graph(module_, kRadius, SourceAt(path));
  const auto first = graph.Current();
  EXPECT_EQ(first->number, 1u);
  FunContext context;
  const auto value = [&](const GraphVersion& v) { return std::get<double>(Evaluate(*v.layers[0].node, OutputType::Double, &context)); };
  EXPECT_EQ(value(*first), 8.0);
  EXPECT_FALSE(graph.Poll()) << "nothing changed";

  Write(path, R"({"node": "Real Power", "set": {"Base": 2, "Exponent": 4}})");
  EXPECT_TRUE(graph.Poll());
  EXPECT_EQ(graph.Current()->number, 2u);
  EXPECT_EQ(value(*graph.Current()), 16.0);
  // The version before stays available and is the very object handed out earlier, not a rebuilt
  // one.
  EXPECT_EQ(graph.Previous(), first);

  Write(path, "{\"node\": \"Real Power\",\n \"set\": {\"Base\": }}");
  EXPECT_TRUE(graph.Poll());
  EXPECT_EQ(graph.Current()->number, 2u) << "the last good version stays";
  EXPECT_THAT(graph.Error(), ::testing::HasSubstr("line 2"));
  // Valid JSON this time, but it names an unknown node, so the error comes from building the graph
  // and not from parsing.
  Write(path, R"({"node": "Real Powr"})");
  EXPECT_TRUE(graph.Poll());
  EXPECT_THAT(graph.Error(), ::testing::HasSubstr("Real Powr"));

  std::filesystem::remove(path);
  EXPECT_TRUE(graph.Poll());
  EXPECT_THAT(graph.Error(), ::testing::HasSubstr("cannot read graph file"));
  EXPECT_EQ(value(*graph.Current()), 16.0);

  Write(path, R"({"node": "Real Power", "set": {"Base": 3, "Exponent": 2}})");
  EXPECT_TRUE(graph.Poll());
  EXPECT_EQ(graph.Error(), "");
  // The three failed loads in between used up no numbers: the next good graph after version 2 is
  // version 3.
  EXPECT_EQ(graph.Current()->number, 3u);
  EXPECT_EQ(value(*graph.Current()), 9.0);
  EXPECT_FALSE(graph.Current()->layers[0].color) << "a double output is drawn in a colormap";
}

#if VN_HAVE_SERVER
// Ctrl-C right after the address is printed: the stop comes after the viewer is
// bound and before it listens, and still ends it.
TEST_F(LiveGraphFile, AViewerStoppedBeforeItListensEndsAtOnce) {
  const auto path = Temp("graph.json");
  Write(path, R"({"node": "Real Power"})");
  LiveGraph graph(module_, kRadius, SourceAt(path));
  const NoisePlanet planet{PlanetSettings{}};
  ServeOptions options;
  // Port 0 lets the system choose a free port, which Bind returns.
  options.port = 0;
  options.threads = 2;
  Viewer viewer(graph, planet, options);
  ASSERT_GT(viewer.Bind(), 0);
  viewer.Stop();
  // Run has a thread of its own so that a lost stop shows as a wait of ten seconds that runs out,
  // not as a test that hangs.
  auto run = std::async(std::launch::async, [&] { viewer.Run(); });
  const bool ended = run.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!ended) viewer.Stop();  // it listens by now, so that this test ends either way
  // Waits for Run to return before viewer goes out of scope, and passes on whatever it threw.
  run.get();
  EXPECT_TRUE(ended) << "the stop that came before the server listened was lost";
}
#endif

}  // namespace
}  // namespace nodehost
