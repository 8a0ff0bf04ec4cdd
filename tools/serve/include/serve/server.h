// `nodehost serve`: the planet as a live map in the browser. An HTTP server on
// the loopback address serves a page with Leaflet (built into the program, so
// the page needs no network), the tiles of any node of the graph, the probe of
// a point and the graph's state, and follows the graph's file.
//
//   GET /                        the page, and its scripts and styles from a fixed table
//   GET /state                   the graph: version, layers, ranges, the file's error
//   GET /tile/V/L/Z/X/Y.png      layer L of version V; ?size=N, ?client=ID
//   GET /probe?lon=&lat=&zoom=   position, minimum area and every layer's value there
//   GET /view?client=&z=&x0=&y0=&x1=&y1=   the tiles a page shows; the others it waits for are dropped
//
// Only GET (and HEAD) is answered; no part of a URL names a file. A request
// whose Host header is not this server by address or as localhost is refused,
// so that a page from elsewhere cannot reach it through a DNS name of its own.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "hostkit/planet.h"
#include "serve/live_graph.h"

namespace nodehost {

struct ServeOptions {
  std::string listen = "127.0.0.1";
  int port = 8765;  // 0: a free port
  int threads = 1;  // that render tiles
  std::size_t cacheBytes = std::size_t{256} << 20;
  int pollMilliseconds = 200;  // how often the graph's file is looked at
};

class Viewer {
 public:
  Viewer(LiveGraph& graph, const NoisePlanet& planet, const ServeOptions& options);
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // Binds the address; throws Failure with the reason when it cannot. Returns
  // the port.
  int Bind();
  // Serves until Stop(); follows the graph's file meanwhile.
  void Run();
  // From any thread: Run returns once the requests in hand are answered.
  void Stop();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Ends a viewer on SIGINT, SIGTERM or SIGHUP, the ordinary way: made before
// the viewer, it blocks those signals and SIGPIPE in the calling thread and in
// every thread started while it lives, so that one thread of its own takes
// them. A write to a closed connection then fails rather than ending the
// program. POSIX only.
class SignalStop {
 public:
  SignalStop();
  ~SignalStop();
  SignalStop(const SignalStop&) = delete;
  SignalStop& operator=(const SignalStop&) = delete;

  // Binds the viewer, calls `listening` with its port and serves until a signal.
  void Serve(Viewer& viewer, const std::function<void(int port)>& listening);

 private:
  struct Mask;
  std::unique_ptr<Mask> previous_;
};

}  // namespace nodehost
