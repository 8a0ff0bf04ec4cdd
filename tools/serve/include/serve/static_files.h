// The files of the page, built into the program: its own and Leaflet's, by the
// path under which they are served.
#pragma once

#include <string_view>

namespace nodehost {

struct StaticFile {
  std::string_view path;  // "/viewer.js"
  std::string_view type;  // the Content-Type
  std::string_view body;
};

// The file served at `path`, or null.
const StaticFile* FindStaticFile(std::string_view path);

}  // namespace nodehost
