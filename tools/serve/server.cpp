/*
 * Answers GET requests for map tiles, point probes, page views and the state of the graph. A
 * request passes the checks in the pre-routing handler and then one route; a tile comes from the
 * cache, or its request thread waits while a render thread of the queue draws, encodes and caches
 * it. While the server listens, a follower thread polls the graph, so a handler takes a version by
 * shared pointer and keeps it to its end. Bind comes before Run; Stop ends the follower, the queue
 * and the listening socket, in that order.
 */
#include "serve/server.h"

#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <numbers>
#include <thread>

#include <httplib.h>

#include "hostkit/errors.h"
#include "hostkit/messages.h"
#include "hostkit/numbers.h"
#include "picture/colormap.h"
#include "picture/probe.h"
#include "serve/static_files.h"
#include "serve/tile_cache.h"
#include "serve/tile_queue.h"
#include "serve/tile_render.h"
#include "serve/tiles.h"
#include "standin/fun_context.h"

namespace nodehost {

namespace {

// Requests in hand at once, and connections accepted and waiting for a thread;
// beyond those the server accepts no more until one is done, and the system
// holds the rest.
constexpr std::size_t kRequestThreads = 32;
constexpr std::size_t kWaitingConnections = 64;
// Tiles waiting for a render thread, over all pages; beyond it a tile is
// answered 503 at once.
constexpr std::size_t kWaitingTilesPerThread = 4;
constexpr std::size_t kLongestClient = 64;

// httplib's threads, with a bound on the connections that wait for one: the
// accepting thread waits while it is full.
class BoundedPool final : public httplib::TaskQueue {
 public:
  BoundedPool(std::size_t threads, std::size_t waiting) : most_(waiting) {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }
  // Blocks the accepting thread while the deque is full: with 64 jobs waiting, the next connection
  // stays here until a worker takes one out.
  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return jobs_.size() < most_; });
    jobs_.push_back(std::move(fn));
    work_.notify_one();
  }
  // The flag is set under the mutex so that a worker between its test and its sleep cannot miss
  // it. Workers still run the jobs left in the deque before they end, so this returns only when
  // the last job is done.
  void shutdown() override {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, with nothing left to close
        job = std::move(jobs_.front());
        jobs_.pop_front();
        // A place is free once a job leaves the deque, not once it has run: the bound counts
        // connections that no thread has taken yet.
        room_.notify_one();
      }
      // Run outside the lock, or one connection would hold up the other workers and the accepting
      // thread.
      job();
    }
  }

  std::size_t most_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable room_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

void Answer(httplib::Response& response, int status, const std::string& message) {
  response.status = status;
  response.set_content(message + "\n", "text/plain; charset=utf-8");
}

// The answers change as the graph is followed, so a browser must not keep them.
void AnswerJson(httplib::Response& response, const Json& body) {
  response.set_header("Cache-Control", "no-store");
  response.set_content(DumpLine(body) + "\n", "application/json");
}

// A Host header that names this server: an address or localhost, and the port.
// A DNS name other than localhost is what a page from elsewhere would send.
bool HostIsOurs(std::string_view host, int port) {
  std::string suffix = std::to_string(port);
  suffix.insert(suffix.begin(), ':');
  // Something must stand before the port: on port 8080, "localhost:8080" leaves "localhost", while
  // ":8080" alone is refused.
  if (!host.ends_with(suffix) || host.size() == suffix.size()) return false;
  const std::string_view name = host.substr(0, host.size() - suffix.size());
  if (name == "localhost") return true;
  // An IPv6 address stands in brackets, which keep its colons apart from the one before the port.
  // Both tests look at the characters alone and not at whether they form a whole address.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']')
    return std::all_of(name.begin() + 1, name.end() - 1,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
  return std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// A page's name for itself: letters and digits, not too long.
bool ClientIsValid(const std::string& client) {
  // An empty name passes, since all_of is true over nothing. Tile takes it as a request from no
  // page; View refuses it by a test of its own.
  return client.size() <= kLongestClient &&
         std::all_of(client.begin(), client.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// A parameter that is absent, unreadable, not finite or out of range gives nullopt, so the caller
// has one case to answer. The limit itself is allowed: with most 180, both 180 and -180 pass.
std::optional<double> Degrees(const httplib::Request& request, const char* name, double most) {
  if (!request.has_param(name)) return std::nullopt;
  const auto number = NumberFromText(request.get_param_value(name));
  if (!number || !std::isfinite(*number) || std::fabs(*number) > most) return std::nullopt;
  return number;
}

// The looks a tile may have: 0 its Color output, then the colormaps.
std::vector<const Colormap*> Looks() {
  // The order matters: an index into this list is the look in a TileKey, 0 must stay the Color
  // output, and State and Tile both take index 1 as the colormap of a layer without colour.
  std::vector<const Colormap*> looks{nullptr};
  const std::string names = ColormapNames();
  for (const std::string_view name : CommaParts(names)) looks.push_back(FindColormap(name));
  return looks;
}

const char* kColorLook = "color";

std::string LookName(const Colormap* look) { return look == nullptr ? kColorLook : look->name; }

// Colours along each colormap, for the page's legend.
Json ColormapsJson() {
  constexpr int kStops = 16;
  Json maps = Json::object();
  for (const Colormap* look : Looks()) {
    if (look == nullptr) continue;
    Json stops = Json::array();
    for (int i = 0; i < kStops; ++i) {
      // Dividing by 15, not 16, puts a stop on both ends: i = 0 gives 0, i = 3 gives 0.2 and i =
      // 15 gives 1. The .0 keeps it from being a whole-number division, which would give 0 for all
      // but the last.
      const Rgb rgb = ToRgb(look->at(i / (kStops - 1.0)));
      // Room for the #, six hex digits and the closing null.
      char hex[8];
      std::snprintf(hex, sizeof hex, "#%02x%02x%02x", rgb.r, rgb.g, rgb.b);
      stops.push_back(hex);
    }
    maps[look->name] = stops;
  }
  return maps;
}

Json LayersJson(const GraphVersion& version, const std::string& colormap) {
  Json layers = Json::array();
  for (std::size_t i = 0; i < version.layers.size(); ++i) {
    const GraphLayer& layer = version.layers[i];
    Json entry = {{"label", layer.label}, {"name", layer.name}, {"look", layer.color ? kColorLook : colormap}};
    // The range is left out when FoundRange has none, so a reader of this JSON must accept a layer
    // without it.
    if (const auto range = version.FoundRange(i)) entry["range"] = {NumberJson(range->low), NumberJson(range->high)};
    layers.push_back(entry);
  }
  return layers;
}

}  // namespace

// cpp-httplib's stop() does nothing until listen has begun, so a stop that
// comes between bind and listen would be lost and the server would run on.
// Closing the bound socket works at any time: listen's loop ends on a closed
// socket, and one that is closed before listen begins never starts it.
class StoppableServer : public httplib::Server {
 public:
  void StopAtAnyTime() {
    // The exchange gives the descriptor to one caller only. A second stop finds INVALID_SOCKET and
    // returns, instead of closing a number the system may have handed out again.
    const auto socket = svr_sock_.exchange(INVALID_SOCKET);
    if (socket == INVALID_SOCKET) return;
    ::shutdown(socket, SHUT_RDWR);  // wakes an accept waiting on it
    ::close(socket);
  }
};

// Members are built in the order declared and destroyed in reverse: scope is given the address of
// field, so field comes first, and the queue comes after the cache and the field because its
// threads use both until its destructor has joined them.
struct Viewer::Parts {
  // The bound on waiting tiles grows with the threads: 4 threads allow 16. A thread count below 1
  // counts as 1, as it does in TileQueue, which also keeps a negative number out of the cast.
  Parts(LiveGraph& graph_, const NoisePlanet& planet_, const ServeOptions& options_)
      : graph(graph_),
        planet(planet_),
        options(options_),
        field(planet_),
        scope(&field),
        cache(options_.cacheBytes),
        queue(options_.threads, kWaitingTilesPerThread * static_cast<std::size_t>(std::max(options_.threads, 1))) {}

  void Routes();
  void Tile(const httplib::Request& request, httplib::Response& response);
  void Probe(const httplib::Request& request, httplib::Response& response);
  void View(const httplib::Request& request, httplib::Response& response);
  void State(httplib::Response& response);
  // The version of that number, while a page may still show it.
  std::shared_ptr<const GraphVersion> VersionNumbered(std::uint64_t number) const;

  // Held by reference, as the planet is: both must outlive the viewer.
  LiveGraph& graph;
  const NoisePlanet& planet;
  ServeOptions options;
  TileField field;
  standin::PlanetScope scope;
  TileCache cache;
  TileQueue queue;
  // Fixed for the life of the server, so a look's index means the same in every cache key.
  const std::vector<const Colormap*> looks = Looks();
  const Json colormaps = ColormapsJson();
  StoppableServer server;
  // Set by Bind, before any request is handled, and compared with the Host header of each request;
  // handlers read it without a lock.
  int port = 0;
  // Guards stopping; the condition variable wakes the follower from its pause between polls.
  std::mutex stopMutex;
  std::condition_variable stopped;
  bool stopping = false;
};

std::shared_ptr<const GraphVersion> Viewer::Parts::VersionNumbered(std::uint64_t number) const {
  // The list holds shared pointers, so the version returned stays alive for the caller even if the
  // graph moves on meanwhile. The null test is for Previous: other handlers use Current without
  // one.
  for (auto version : {graph.Current(), graph.Previous()})
    if (version && version->number == number) return version;
  return nullptr;
}

void Viewer::Parts::State(httplib::Response& response) {
  // Taken once, so that the number and the layers in the answer belong to the same version even if
  // the follower brings in a new one.
  const auto version = graph.Current();
  const std::string error = graph.Error();
  AnswerJson(response, {{"version", version->number},
                        {"graph", graph.Path() ? *graph.Path() : "the built-in graph"},
                        {"error", error.empty() ? Json(nullptr) : Json(error)},
                        {"layers", LayersJson(*version, looks[1]->name)},
                        {"colormaps", colormaps},
                        {"maxZoom", kMaxZoom},
                        {"tileSize", kDefaultTileSize},
                        {"radius", NumberJson(planet.Radius())}});
}

void Viewer::Parts::Tile(const httplib::Request& request, httplib::Response& response) {
  // Group 0 is the whole path; the parts count from 1 as version, layer, zoom, column and row.
  const auto number = WholeNumberFromText(request.matches[1].str(), 0, std::numeric_limits<std::uint32_t>::max());
  if (!number) return Answer(response, 400, "the version takes a whole number, not " + Quoted(request.matches[1].str()));
  std::string row = request.matches[5].str();
  // The length is tested first, since size() - 4 would wrap round on a shorter text. "12.png"
  // leaves "12".
  if (row.size() < 4 || row.compare(row.size() - 4, 4, ".png") != 0)
    return Answer(response, 404, "a tile's path ends in .png: /tile/VERSION/LAYER/ZOOM/X/Y.png");
  row.resize(row.size() - 4);
  std::string why;
  const auto tile = ParseTile(request.matches[3].str(), request.matches[4].str(), row,
                              request.has_param("size") ? request.get_param_value("size") : "", why);
  if (!tile) return Answer(response, 400, why);
  const std::string client = request.get_param_value("client");
  if (!ClientIsValid(client)) return Answer(response, 400, "the client takes up to 64 letters and digits");
  // Stays empty when the page sends no view. Otherwise it lets SetView tell a tile asked for after
  // a new view from one asked for before it.
  std::optional<std::uint64_t> view;
  if (request.has_param("view")) {
    view = WholeNumberFromText(request.get_param_value("view"), 0, std::numeric_limits<std::uint64_t>::max());
    if (!view) return Answer(response, 400, "the view takes a whole number: the last view the page sent");
  }
  // Held to the end of the request: the layers' nodes must stay alive while the tile waits and is
  // drawn, though the follower may replace the version.
  const auto version = VersionNumbered(*number);
  if (!version)
    return Answer(response, 410, "version " + std::to_string(*number) + " is gone; the graph is at version " +
                                     std::to_string(graph.Current()->number));
  // Checked after the version is found, because the bound is that version's own: with 3 layers it
  // takes 0 to 2.
  const auto layerNumber = WholeNumberFromText(request.matches[2].str(), 0, version->layers.size() - 1);
  if (!layerNumber)
    return Answer(response, 404, "the layer takes a whole number from 0 to " + std::to_string(version->layers.size() - 1) +
                                     ", not " + Quoted(request.matches[2].str()));
  const std::size_t layer = *layerNumber;
  // Without a look parameter the tile gets the look that State names for the layer: its colour if
  // it has one, else the first colormap.
  std::size_t look = version->layers[layer].color ? 0 : 1;
  if (request.has_param("look")) {
    const std::string name = request.get_param_value("look");
    const auto found = std::find_if(looks.begin(), looks.end(), [&](const Colormap* l) { return LookName(l) == name; });
    if (found == looks.end())
      return Answer(response, 400, "the look takes color or a colormap (" + ColormapNames() + "), not " + Quoted(name));
    look = static_cast<std::size_t>(found - looks.begin());
  }

  // The look is settled before the key is made, so asking for the default look by name or by
  // leaving it out finds the same entry.
  const TileKey key{version->number, static_cast<int>(layer), static_cast<int>(look), *tile};
  auto png = cache.Find(key);
  if (!png) {
    // Run returns only when the work has ended or will never start, so the lambda may refer to
    // this function's locals. What the work throws comes out of Run on this thread and reaches the
    // exception handler.
    const auto outcome = queue.Run(client, *tile, [&] {
      // Made inside the work because the field belongs to the thread that renders. It must live
      // until RenderTile returns.
      const TileField::Use use(field, GeometryOf(*tile).PixelArea(planet.Radius()));
      // A range is asked for only with a colormap; RenderTile does not read it for the Color
      // output.
      const TileLook drawn{looks[look], looks[look] != nullptr ? version->RangeOf(layer) : GreyRange{}};
      png = std::make_shared<const std::string>(
          EncodePng(RenderTile(*version->layers[layer].node, *tile, drawn, planet.Radius()), tile->size, tile->size));
      cache.Put(key, png);
    }, view);
    switch (outcome) {
      case TileQueue::Outcome::Done: break;
      case TileQueue::Outcome::Busy:
        response.set_header("Retry-After", "1");
        return Answer(response, 503, "too many tiles are waiting; try again");
      case TileQueue::Outcome::Dropped:
        // No content rather than an error: the page no longer shows the tile
        // and has nothing to report; a script that gave no client never sees it.
        response.status = 204;
        response.set_header("X-Dropped", "the tile left the page's view before its turn");
        return;
      case TileQueue::Outcome::Stopped: return Answer(response, 503, "the server is stopping");
    }
  }
  response.set_header("Cache-Control", "no-store");
  response.set_content(*png, "image/png");
}

void Viewer::Parts::Probe(const httplib::Request& request, httplib::Response& response) {
  const auto lon = Degrees(request, "lon", 180.0);
  const auto lat = Degrees(request, "lat", 90.0);
  if (!lon || !lat) return Answer(response, 400, "the probe takes lon from -180 to 180 and lat from -90 to 90 degrees");
  // A probe without a zoom is answered as at zoom 0.
  int zoom = 0;
  if (request.has_param("zoom")) {
    const auto z = WholeNumberFromText(request.get_param_value("zoom"), 0, kMaxZoom);
    if (!z) return Answer(response, 400, "the zoom takes a whole number from 0 to " + std::to_string(kMaxZoom));
    zoom = static_cast<int>(*z);
  }
  // The area of a pixel of the tile there at that zoom: the values are those
  // of the tile's pixel at that point.
  const LonLat at{*lon, *lat};
  const double area = GeometryOf(TileAt(at, zoom)).PixelArea(planet.Radius());
  // A probe is evaluated on the request thread and does not go through the queue, so the field is
  // set for this thread, before the nodes are evaluated.
  const TileField::Use use(field, area);
  const auto version = graph.Current();
  // The qualifier is needed: inside this member function, plain Probe would name the member. The
  // version number goes into the answer because the graph may have moved past the one the page
  // shows.
  Json answer = ProbeJson(nodehost::Probe(version->nodes, at, ContextAt(at, area, planet.Radius())));
  answer["version"] = version->number;
  AnswerJson(response, answer);
}

void Viewer::Parts::View(const httplib::Request& request, httplib::Response& response) {
  const std::string client = request.get_param_value("client");
  // The queue takes an empty client as no page at all, so a view under that name could never match
  // a tile.
  if (client.empty() || !ClientIsValid(client))
    return Answer(response, 400, "the view takes a client of up to 64 letters and digits");
  const auto number = [&](const char* name, std::uint64_t most) {
    return WholeNumberFromText(request.get_param_value(name), 0, most);
  };
  const auto z = number("z", kMaxZoom);
  if (!z) return Answer(response, 400, "the view takes z from 0 to " + std::to_string(kMaxZoom));
  // The limits are the counts, not the last indexes, so an edge may lie one past the last tile:
  // zoom 0 has columns 0 and 1, and x1 may be 2.
  const auto columns = static_cast<std::uint64_t>(TileColumns(static_cast<int>(*z)));
  const auto rows = static_cast<std::uint64_t>(TileRows(static_cast<int>(*z)));
  const auto x0 = number("x0", columns), x1 = number("x1", columns), y0 = number("y0", rows), y1 = number("y1", rows);
  if (!x0 || !x1 || !y0 || !y1) return Answer(response, 400, "the view takes the tiles x0 to x1 and y0 to y1 of its zoom");
  std::optional<std::uint64_t> sequence;
  if (request.has_param("seq")) {
    sequence = number("seq", std::numeric_limits<std::uint64_t>::max());
    if (!sequence) return Answer(response, 400, "the view's seq takes a whole number");
  }
  // Requests travel on several connections and may arrive out of order. A view numbered lower than
  // the one held is not taken, and the page learns it from the answer, not from an error status.
  const bool taken = queue.SetView(client, {static_cast<int>(*z), static_cast<long long>(*x0), static_cast<long long>(*y0),
                                            static_cast<long long>(*x1), static_cast<long long>(*y1)},
                                   sequence);
  AnswerJson(response, {{"taken", taken}, {"waiting", queue.Waiting()}});
}

void Viewer::Parts::Routes() {
  // httplib owns the pool it gets here and shuts it down when listening ends.
  server.new_task_queue = [] { return new BoundedPool(kRequestThreads, kWaitingConnections); };
  // An open connection holds one of the request threads even while idle, so these limits of 5
  // seconds decide how soon a silent client gives its thread back.
  server.set_keep_alive_timeout(5);
  server.set_read_timeout(5);
  server.set_write_timeout(5);
  server.set_payload_max_length(1024);
  // Runs before any route: Handled sends the answer as it stands, Unhandled goes on to the routes.
  // It reads port at each request, since Bind sets it only after the routes are made.
  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    // httplib passes a HEAD to the Get routes, so both methods are let through.
    if (request.method != "GET" && request.method != "HEAD") {
      response.set_header("Allow", "GET, HEAD");
      Answer(response, 405, "only GET is answered here, not " + Shortened(request.method, 16));
      return httplib::Server::HandlerResponse::Handled;
    }
    // A chunked body announces no length, so its header is tested by itself. An absent
    // Content-Length reads as 0 and passes.
    if (request.get_header_value_count("Transfer-Encoding") > 0 ||
        request.get_header_value<std::uint64_t>("Content-Length") > 0) {
      Answer(response, 413, "a GET takes no body");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!HostIsOurs(request.get_header_value("Host"), port)) {
      Answer(response, 403, "the Host header " + Quoted(request.get_header_value("Host")) + " does not name this server");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Whatever a handler throws ends here as a 500, including a failed render that the queue passes
  // on to the request thread.
  server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      Answer(response, 500, e.what());
    } catch (...) {
      Answer(response, 500, "an unknown error");
    }
  });
  server.Get("/state", [this](const httplib::Request&, httplib::Response& response) { State(response); });
  // Each group takes anything but a slash, even nothing, so a malformed part reaches Tile and gets
  // a message that names it, rather than the general 404 below.
  server.Get(R"(/tile/([^/]*)/([^/]*)/([^/]*)/([^/]*)/([^/]*))",
             [this](const httplib::Request& request, httplib::Response& response) { Tile(request, response); });
  server.Get("/probe", [this](const httplib::Request& request, httplib::Response& response) { Probe(request, response); });
  server.Get("/view", [this](const httplib::Request& request, httplib::Response& response) { View(request, response); });
  // Must stay last: routes are tried in the order they are added, and this one matches every path.
  server.Get(".*", [](const httplib::Request& request, httplib::Response& response) {
    const StaticFile* file = FindStaticFile(request.path);
    if (file == nullptr) return Answer(response, 404, "nothing is served at " + Quoted(request.path));
    response.set_content(std::string(file->body), std::string(file->type));
  });
}

Viewer::Viewer(LiveGraph& graph, const NoisePlanet& planet, const ServeOptions& options)
    : parts_(std::make_unique<Parts>(graph, planet, options)) {
  parts_->Routes();
}

// Ends the render threads while all of Parts still stands. After Run or Stop this finds nothing
// left to do, as a queue may be stopped more than once.
Viewer::~Viewer() { parts_->queue.Stop(); }

int Viewer::Bind() {
  Parts& p = *parts_;
  // With port 0 the system picks a free one. The number it picked is kept, because the Host check
  // needs the real port, and returned for the caller to announce.
  if (p.options.port == 0) {
    p.port = p.server.bind_to_any_port(p.options.listen);
    if (p.port <= 0) throw Failure("cannot listen on " + p.options.listen + ": " + std::strerror(errno));
  } else {
    if (!p.server.bind_to_port(p.options.listen, p.options.port))
      throw Failure("cannot listen on " + p.options.listen + " port " + std::to_string(p.options.port) + ": " +
                    std::strerror(errno));
    p.port = p.options.port;
  }
  return p.port;
}

// Blocks until listening ends, then joins the follower and stops the queue, whether or not Stop
// was called.
void Viewer::Run() {
  Parts& p = *parts_;
  std::thread follower([&p] {
    std::unique_lock lock(p.stopMutex);
    while (!p.stopping) {
      // Poll runs without the lock so that Stop never waits for it. The flag is tested again under
      // the lock before the pause, so a stop that comes during a poll is not missed.
      lock.unlock();
      p.graph.Poll();
      lock.lock();
      p.stopped.wait_for(lock, std::chrono::milliseconds(p.options.pollMilliseconds), [&] { return p.stopping; });
    }
  });
  p.server.listen_after_bind();
  {
    // Listening can also end by itself, and then nobody has told the follower.
    const std::lock_guard lock(p.stopMutex);
    p.stopping = true;
  }
  p.stopped.notify_all();
  follower.join();
  p.queue.Stop();
}

// Once Bind is done, this may be called from any thread, before or during Run, and more than once.
void Viewer::Stop() {
  {
    const std::lock_guard lock(parts_->stopMutex);
    parts_->stopping = true;
  }
  parts_->stopped.notify_all();
  // Before the socket closes: request threads waiting for a tile are released with a 503, and
  // listening cannot end until they are.
  parts_->queue.Stop();
  parts_->server.StopAtAnyTime();
}

namespace {

// The same set is blocked by the constructor and waited for in Serve; the two must agree, since
// sigwait needs its signals blocked.
sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  return signals;
}

}  // namespace

// The mask the constructing thread had before. A mask belongs to a thread, so the destructor must
// run on that same thread to put it back.
struct SignalStop::Mask {
  sigset_t signals;
};

// Threads inherit the mask of the thread that starts them. A SignalStop must therefore exist
// before the Viewer, whose constructor starts the render threads: a thread with these signals
// unblocked could take one, and the process would end without a stop.
SignalStop::SignalStop() : previous_(std::make_unique<Mask>()) {
  sigset_t blocked = EndingSignals();
  // With SIGPIPE blocked, a write to a connection the client has closed fails with an error
  // instead of ending the process.
  sigaddset(&blocked, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous_->signals);
}

SignalStop::~SignalStop() {
  // A SIGPIPE raised while blocked stays pending: it goes before the mask does.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  const timespec now{0, 0};
  // The zero timeout makes this a poll: it takes a pending signal if there is one and fails at
  // once if not. Left pending, the signal would be delivered as soon as the old mask is back.
  while (sigtimedwait(&pipe, nullptr, &now) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &previous_->signals, nullptr);
}

void SignalStop::Serve(Viewer& viewer, const std::function<void(int port)>& listening) {
  // Binding comes before the waiter starts, so a failure here leaves no thread to join.
  const int port = viewer.Bind();
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    const sigset_t ending = EndingSignals();
    int signal = 0;
    sigwait(&ending, &signal);
    // Tells a real signal from the one sent below just to wake this thread.
    if (!done) viewer.Stop();
  });
  try {
    listening(port);
    viewer.Run();
  } catch (...) {
    // Set before the signal is sent, or the waiter could wake, read false and call Stop. The join
    // must come before the rethrow, since destroying a thread not yet joined ends the program.
    done = true;
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    throw;
  }
  // Ended by the signal, or by Stop from elsewhere: the waiter is woken by one of its own.
  done = true;
  // Sent to the waiter alone. If it has already returned after a real signal, its handle is still
  // valid until the join, so the call does no harm.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
}

}  // namespace nodehost
