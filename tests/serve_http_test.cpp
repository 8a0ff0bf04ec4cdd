// `nodehost serve` as a person's browser or a script meets it: the program
// started on a free loopback port, its page and Leaflet, tiles of several zooms
// decoded and compared with `nodehost render` of their whole map byte for byte,
// the probe, the graph file edited while it serves, hostile requests each
// answered with a clear HTTP error while it goes on serving, and its end on a
// signal.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "file_bytes.h"
#include "nodehost_run.h"

extern char** environ;

namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;

struct Reply {
  int status = 0;
  std::string head;
  std::string body;
};

// One request on a connection of its own, sent as written: what a browser, a
// script or an attacker would send.
Reply Send(int port, const std::string& request, in_addr_t to = htonl(INADDR_LOOPBACK)) {
  Reply reply;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = to;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return reply;
  }
  timeval timeout{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  // Read until the body is whole: a server may hold a connection open after
  // refusing what it could not read to the end.
  std::string all;
  char buffer[1 << 14];
  std::size_t whole = std::string::npos;
  for (ssize_t n; all.size() < whole && (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    all.append(buffer, static_cast<std::size_t>(n));
    const auto head = all.find("\r\n\r\n");
    const auto length = all.find("Content-Length: ");
    if (head != std::string::npos && length != std::string::npos && length < head)
      whole = head + 4 + std::strtoull(all.c_str() + length + 16, nullptr, 10);
  }
  close(fd);
  const auto end = all.find("\r\n\r\n");
  if (all.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return reply;
  reply.status = std::atoi(all.c_str() + 9);
  reply.head = all.substr(0, end);
  reply.body = all.substr(end + 4);
  return reply;
}

Reply Get(int port, const std::string& target, const std::string& host = "") {
  return Send(port, "GET " + target + " HTTP/1.1\r\nHost: " + (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) +
                        "\r\nConnection: close\r\n\r\n");
}

struct Pixels {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

Pixels Decode(const std::string& png) {
  Pixels pixels;
  int channels = 0;
  unsigned char* data = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                              static_cast<int>(png.size()), &pixels.width, &pixels.height, &channels, 3);
  if (data == nullptr) return pixels;
  pixels.rgb.assign(data, data + static_cast<std::size_t>(pixels.width) * pixels.height * 3);
  stbi_image_free(data);
  return pixels;
}

// `nodehost serve` in a process of its own, ended by SIGTERM.
class Served : public testing_nodehost::TempFiles {
 protected:
  void Start(const std::vector<std::string>& extra) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    std::vector<std::string> args{VN_NODEHOST_PATH, "--plugin", VN_PLUGIN_PATH, "serve", "--port", "0", "--threads", "4"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    ASSERT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output_ = fdopen(out[0], "r");
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, output_), nullptr) << "serve printed no address";
    first_ = line;
    const auto colon = first_.find("127.0.0.1:");
    ASSERT_NE(colon, std::string::npos) << first_;
    port_ = std::atoi(first_.c_str() + colon + 10);
    ASSERT_GT(port_, 0) << first_;
    // The address is printed just before the server listens; a signal sent in
    // between is not seen by the server, so the tests wait for its first answer.
    for (int tries = 0; Get(port_, "/state").status != 200; ++tries) {
      ASSERT_LT(tries, 500) << "serve printed its address but never answered";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Ends the server by the signal; its status and what it printed after the address.
  std::pair<int, std::string> End() {
    kill(pid_, SIGTERM);
    std::string rest;
    for (char line[512]; std::fgets(line, sizeof line, output_) != nullptr;) rest += line;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    std::fclose(output_);
    return {status, rest};
  }
  void TearDown() override {
    if (pid_ > 0) End();
    TempFiles::TearDown();
  }
  Json State() { return Json::parse(Get(port_, "/state").body); }
  // Waits for the served graph to reach a version, or for its error to show.
  Json WaitForState(const std::function<bool(const Json&)>& done) {
    const auto start = std::chrono::steady_clock::now();
    Json state = State();
    while (!done(state) && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      state = State();
    }
    return state;
  }
  // `nodehost render` of a tile's region at the tile's size, with `extra`
  // options; the map's top rows, above any legend.
  Pixels Rendered(const std::string& graph, int zoom, int x, int y, int size, const std::string& extra = "") {
    const auto file = Temp("region" + std::to_string(renders_++) + ".png");
    const double span = 180.0 / (1 << zoom);
    std::ostringstream region;
    region.precision(17);
    region << -180.0 + x * span << "," << 90.0 - (y + 1) * span << "," << -180.0 + (x + 1) * span << "," << 90.0 - y * span;
    const std::string command = std::string(VN_NODEHOST_PATH) + " --plugin " + VN_PLUGIN_PATH + " render " + graph +
                                " -o " + file.string() + " --quiet --size " + std::to_string(size) + "x" +
                                std::to_string(size) + " --region " + region.str() + " " + extra;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Pixels map = Decode(testing_files::FileBytes(file));
    map.rgb.resize(static_cast<std::size_t>(size) * size * 3);
    map.height = size;
    return map;
  }

  pid_t pid_ = 0;
  std::FILE* output_ = nullptr;
  std::string first_;
  int port_ = 0;
  int renders_ = 0;
};

TEST_F(Served, PageTilesProbeAndEditsOfTheFile) {
  const auto graph = Temp("graph.json");
  std::filesystem::copy_file(std::string(VN_EXAMPLE_GRAPHS) + "/planet.json", graph);
  Start({graph.string()});
  EXPECT_THAT(first_, HasSubstr("serving " + graph.string() + " at http://127.0.0.1:"));

  const Reply page = Get(port_, "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.head, HasSubstr("Content-Type: text/html"));
  EXPECT_THAT(page.body, HasSubstr("/leaflet/leaflet.js"));
  const Reply leaflet = Get(port_, "/leaflet/leaflet.js");
  EXPECT_EQ(leaflet.status, 200);
  EXPECT_EQ(leaflet.body, testing_files::FileBytes(VN_LEAFLET_DIR "/leaflet.js")) << "Debian's Leaflet, as installed";
  EXPECT_EQ(Get(port_, "/viewer.js").status, 200);

  Json state = State();
  EXPECT_EQ(state["version"], 1);
  EXPECT_EQ(state["error"], nullptr);
  ASSERT_GE(state["layers"].size(), 1u);

  // Tiles of several zooms, down to a few metres a pixel, each the region
  // render of its edges.
  struct Case {
    int zoom, x, y, size;
  };
  const auto compare = [&](const std::string& file, int version, const std::vector<Case>& cases,
                           const std::string& layer = "0", const std::string& look = "", const std::string& extra = "") {
    for (const Case& c : cases) {
      const Pixels map = Rendered(file, c.zoom, c.x, c.y, c.size, extra);
      const Reply tile = Get(port_, "/tile/" + std::to_string(version) + "/" + layer + "/" + std::to_string(c.zoom) + "/" +
                                        std::to_string(c.x) + "/" + std::to_string(c.y) + ".png?size=" + std::to_string(c.size) + look);
      ASSERT_EQ(tile.status, 200) << tile.body;
      EXPECT_THAT(tile.head, HasSubstr("Content-Type: image/png"));
      const Pixels pixels = Decode(tile.body);
      ASSERT_EQ(pixels.width, c.size);
      EXPECT_TRUE(pixels.rgb == map.rgb) << "version " << version << " zoom " << c.zoom << " tile " << c.x << "," << c.y;
    }
  };
  compare(graph.string(), 1, {{0, 1, 0, 64}, {3, 9, 2, 32}, {9, 700, 200, 32}, {16, 100000, 30000, 16}});
  // A node of the graph by its id, its double output in a colormap over the
  // range the server found for it, as /state tells.
  std::size_t depth = 0;
  while (depth < state["layers"].size() && state["layers"][depth]["label"] != "depth") ++depth;
  ASSERT_LT(depth, state["layers"].size());
  EXPECT_EQ(Get(port_, "/tile/1/" + std::to_string(depth) + "/2/3/1.png?look=terrain").status, 200);
  const Json range = State()["layers"][depth]["range"];
  ASSERT_EQ(range.size(), 2u);
  std::ostringstream given;
  given.precision(17);
  given << range[0].get<double>() << "," << range[1].get<double>();
  compare(graph.string(), 1, {{2, 3, 1, 32}, {6, 40, 20, 16}}, std::to_string(depth), "&look=terrain",
          "--node depth --type double --colormap terrain --range " + given.str());

  // Served again from the cache: the same bytes.
  EXPECT_EQ(Get(port_, "/tile/1/0/2/5/2.png?size=32").body, Get(port_, "/tile/1/0/2/5/2.png?size=32").body);

  // The probe of a tile's pixel centre gives that pixel's colour, and every node.
  const Reply probe = Get(port_, "/probe?lon=-30.4541015625&lat=12.1728515625&zoom=3");  // pixel 165,117 of tile 3/6/3
  ASSERT_EQ(probe.status, 200) << probe.body;
  const Json at = Json::parse(probe.body);
  const double radius = 6371000.0, lon = -30.4541015625 * M_PI / 180, lat = 12.1728515625 * M_PI / 180;
  EXPECT_NEAR(at["position"][0].get<double>(), radius * std::cos(lat) * std::cos(lon), 1e-6);
  EXPECT_NEAR(at["position"][2].get<double>(), radius * std::sin(lat), 1e-6);
  EXPECT_DOUBLE_EQ(at["minimumArea"].get<double>(), (2 * M_PI * radius / 4096) * (M_PI * radius / 2048));
  ASSERT_EQ(at["nodes"].size(), state["layers"].size());
  EXPECT_EQ(at["nodes"][0]["node"], "/");
  EXPECT_EQ(at["nodes"][depth]["node"], "depth");
  const Pixels tile = Decode(Get(port_, "/tile/1/0/3/6/3.png").body);
  const unsigned char* pixel = &tile.rgb[(117 * 256 + 165) * 3];
  const Json color = at["nodes"][0]["Color"];
  // Within a level: the probe's point comes from degrees, the tile's from
  // radians, which may differ in the last bits.
  for (int channel = 0; channel < 3; ++channel)
    EXPECT_NEAR(color[channel].get<double>() * 255, pixel[channel], 1.0) << "channel " << channel;

  // An edit of the file: a new version within a second, whose tiles are the new graph's.
  const std::string edited = std::string(VN_EXAMPLE_GRAPHS) + "/land_and_sea.json";
  const auto before = std::chrono::steady_clock::now();
  std::filesystem::copy_file(edited, graph, std::filesystem::copy_options::overwrite_existing);
  state = WaitForState([](const Json& s) { return s["version"] == 2; });
  EXPECT_EQ(state["version"], 2);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
  compare(edited, 2, {{1, 2, 1, 32}, {7, 100, 60, 16}});
  EXPECT_EQ(Get(port_, "/tile/1/0/1/2/1.png?size=32").status, 200) << "the version a page still shows";

  // A broken file: its error with its place, and the last good version stays.
  // The server may first catch the file emptied and not yet written, whose
  // error is another one.
  std::ofstream(graph, std::ios::trunc) << "{\"source\": \"ramp\",\n  \"set\": {\"Value\": }\n}";
  state = WaitForState([](const Json& s) {
    return s["error"].is_string() && s["error"].get<std::string>().find("line 2") != std::string::npos;
  });
  ASSERT_TRUE(state["error"].is_string());
  EXPECT_THAT(state["error"].get<std::string>(), HasSubstr("line 2"));
  EXPECT_EQ(state["version"], 2);
  compare(edited, 2, {{0, 0, 0, 32}});
  // Comments, as render reads them in a graph file.
  std::ofstream(graph, std::ios::trunc) << "// the planet again\n"
                                        << testing_files::FileBytes(std::string(VN_EXAMPLE_GRAPHS) + "/planet.json");
  state = WaitForState([](const Json& s) { return s["version"] == 3; });
  EXPECT_EQ(state["version"], 3) << state.dump();
  EXPECT_EQ(state["error"], nullptr);
  EXPECT_EQ(Get(port_, "/tile/1/0/0/0/0.png").status, 410) << "a version no page shows any more";

  const auto [status, rest] = End();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_THAT(rest, HasSubstr("stopped"));
}

TEST_F(Served, HostileRequestsGetClearErrorsAndTheServerGoesOn) {
  Start({});
  const std::string ours = "127.0.0.1:" + std::to_string(port_);
  struct Case {
    std::string request;  // sent as it is; PORT stands for the port
    int status;
    std::string says;
  };
  const std::string host = "Host: " + ours + "\r\n";
  const std::vector<Case> cases = {
      {"GET /tile/1/0/0/2/0.png", 400, "the column takes a whole number from 0 to 1"},
      {"GET /tile/1/0/3/0/8.png", 400, "the row takes a whole number from 0 to 7"},
      {"GET /tile/1/0/-1/0/0.png", 400, "the zoom takes"},
      {"GET /tile/1/0/17/0/0.png", 400, "the zoom takes a whole number from 0 to 16"},
      {"GET /tile/1/0/1/1e3/0.png", 400, "the column takes"},
      {"GET /tile/1/0/0/0/0.png?size=100000", 400, "the tile size takes a whole number from 16 to 512"},
      {"GET /tile/1/0/0/0/0.png?size=0", 400, "the tile size takes"},
      {"GET /tile/1/0/0/0/0.png?client=../../x", 400, "the client takes"},
      {"GET /tile/1/999/0/0/0.png", 404, "the layer takes a whole number from 0 to"},
      {"GET /tile/99/0/0/0/0.png", 410, "version 99 is gone"},
      {"GET /tile/x/0/0/0/0.png", 400, "the version takes a whole number"},
      {"GET /tile/1/0/0/0/0.gif", 404, "ends in .png"},
      {"GET /probe?lon=200&lat=0", 400, "lon from -180 to 180"},
      {"GET /probe?lon=nan&lat=0", 400, "lon from -180 to 180"},
      {"GET /probe", 400, "the probe takes"},
      {"GET /probe?lon=0&lat=0&zoom=40", 400, "the zoom takes"},
      {"GET /view?client=a&z=99&x0=0&y0=0&x1=0&y1=0", 400, "the view takes z"},
      {"GET /view?z=1", 400, "the view takes a client"},
      {"GET /view?client=a&seq=-1&z=1&x0=0&y0=0&x1=0&y1=0", 400, "the view's seq takes a whole number"},
      {"GET /nothing", 404, "nothing is served at \"/nothing\""},
      {"GET /../../../etc/passwd", 404, "nothing is served"},
      {"GET /%2e%2e/%2e%2e/etc/passwd", 404, "nothing is served"},
      {"GET /leaflet/../../../../etc/passwd", 404, "nothing is served"},
      {"POST /state", 405, "only GET is answered here, not POST"},
      {"PUT /", 405, "only GET"},
      {"DELETE /tile/1/0/0/0/0.png", 405, "only GET"},
  };
  for (const Case& c : cases) {
    const Reply reply = Send(port_, c.request + " HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
    EXPECT_EQ(reply.status, c.status) << c.request << ": " << reply.body;
    EXPECT_THAT(reply.body, HasSubstr(c.says)) << c.request;
  }
  // The Host header: another name (a DNS trick), another port, none.
  for (const std::string& foreign : std::vector<std::string>{"Host: attacker.example:" + std::to_string(port_) + "\r\n",
                                                            "Host: attacker.example\r\n", "Host: 127.0.0.1:1\r\n", ""}) {
    const Reply reply = Send(port_, "GET /state HTTP/1.1\r\n" + foreign + "Connection: close\r\n\r\n");
    EXPECT_EQ(reply.status, 403) << foreign;
    EXPECT_THAT(reply.body, HasSubstr("does not name this server")) << foreign;
  }
  for (const std::string& name : {"localhost:" + std::to_string(port_), ours})
    EXPECT_EQ(Get(port_, "/state", name).status, 200) << name;
  // A URL too long for any tile, and a body, which no GET needs: refused
  // before the rest is read.
  EXPECT_EQ(Get(port_, "/" + std::string(20000, 'a')).status, 414);
  EXPECT_EQ(Send(port_, "GET /state HTTP/1.1\r\n" + host + "Content-Length: 100000000\r\nConnection: close\r\n\r\n" +
                            std::string(100, 'x')).body,
            "a GET takes no body\n");

  // A flood: many tiles at once on connections of their own. Each is a tile
  // or a 503 asking to try again; then the server serves as before.
  std::vector<std::thread> flood;
  std::atomic<int> tiles{0}, busy{0}, other{0};
  for (int i = 0; i < 200; ++i)
    flood.emplace_back([&, i] {
      const Reply reply = Get(port_, "/tile/1/0/8/" + std::to_string(i) + "/100.png?size=16");
      (reply.status == 200 ? tiles : reply.status == 503 ? busy : other)++;
    });
  for (std::thread& thread : flood) thread.join();
  EXPECT_EQ(other, 0);
  EXPECT_GT(tiles, 0);
  EXPECT_EQ(tiles + busy, 200);
  EXPECT_EQ(Get(port_, "/state").status, 200);
  EXPECT_EQ(Get(port_, "/tile/1/0/0/0/0.png").status, 200);
  const auto [status, rest] = End();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(Served, ListensOnLoopbackAloneUnlessAsked) {
  Start({});
  EXPECT_THAT(first_, HasSubstr("at http://127.0.0.1:"));
  // Every other address of this machine refuses the port.
  ifaddrs* addresses = nullptr;
  ASSERT_EQ(getifaddrs(&addresses), 0);
  int others = 0;
  for (const ifaddrs* a = addresses; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    const in_addr_t address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
    if ((ntohl(address) >> 24) == 127) continue;
    ++others;
    EXPECT_EQ(Send(port_, "GET /state HTTP/1.1\r\nHost: x\r\n\r\n", address).status, 0) << a->ifa_name;
  }
  freeifaddrs(addresses);
  RecordProperty("other_addresses", others);
  End();
  // Another address only when asked, with a warning; one that is no address of
  // this machine fails with the reason.
  const auto out = Temp("serve.out");
  const std::string command = std::string(VN_NODEHOST_PATH) + " --plugin " + VN_PLUGIN_PATH +
                              " serve --listen 203.0.113.9 --port 0 2>" + out.string();
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_THAT(testing_files::FileBytes(out), HasSubstr("warning: listening on 203.0.113.9"));
  EXPECT_THAT(testing_files::FileBytes(out), HasSubstr("cannot listen on 203.0.113.9"));
}

}  // namespace
