// Test doubles that write, into one log and in the order they happen, what an
// evaluation asks for: the planet core's queries, the planet object's samples and
// the reads of parameter sources connected with SetSubPlug.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nodes/conversions.h"
#include "nodes/node_base.h"
#include "standin/call_log.h"
#include "standin/core.h"
#include "vorn/core.h"
#include "vornutil/converter.h"

namespace terrain_testing {

using Log = std::vector<std::string>;

inline std::string Text(const Vec3d& v) {
  std::string text;
  Converter::convert(v, text);
  return text;
}
inline std::string Text(double d) {
  std::string text;
  Converter::convert(d, text);
  return text;
}

// Answers the core's queries with set values. The queries are const; the log
// belongs to the test.
class RecordingPlanet final : public standin::PlanetModel {
 public:
  explicit RecordingPlanet(Log& log) : log_(log) {}

  double Radius() const override {
    log_.push_back("radius");
    return radius;
  }
  double SeaLevel() const override {
    log_.push_back("sea level");
    return seaLevel;
  }
  double Height(const Vec3d& position, double area) const override {
    log_.push_back("height at " + Text(position) + " over " + Text(area));
    return height;
  }
  double Slope(const Vec3d& position, double area) const override {
    log_.push_back("slope at " + Text(position) + " over " + Text(area));
    return slope;
  }

  double radius = 100.0;
  double seaLevel = 2.0;
  double height = 98.5;
  double slope = 0.75;

 private:
  Log& log_;
};

class RecordingObject final : public PlanetObject {
 public:
  explicit RecordingObject(Log& log) : log_(log) {}
  // Also into the call log, where a test records the host calls in order.
  double SampleAt(Vec3d position) override {
    standin::RecordCall("SampleAt");
    log_.push_back("sample at " + Text(position));
    return sample;
  }
  double sample = 2.5;

 private:
  Log& log_;
};

// A node that gives `value` for every output (its x for the scalar ones) and logs
// "read <name>" each time it is evaluated, into the test's log and as
// "Eval(<name>)" into the call log.
class RecordingSource final : public nodes::NodeBase {
 public:
  RecordingSource(Log& log, std::string name, Vec3d value) : value_(value), name_(std::move(name)), log_(log) {}

  std::uint32_t GetTypeID() override { return 1; }
  std::string GetName() override { return name_; }
  std::string GetCategory() override { return "Test"; }
  void Eval(std::string* out, FunContext*) override { Give(out); }
  void Eval(ColorA* out, FunContext*) override { Give(out); }
  void Eval(Color* out, FunContext*) override { Give(out); }
  void Eval(Quaternion* out, FunContext*) override { Give(out); }
  void Eval(Vec4d* out, FunContext*) override { Give(out); }
  void Eval(Vec3d* out, FunContext*) override {
    Note();
    *out = value_;
  }
  void Eval(Vec2d* out, FunContext*) override { Give(out); }
  void Eval(double* out, FunContext*) override { Give(out); }
  void Eval(int* out, FunContext*) override { Give(out); }

 private:
  void Note() {
    standin::RecordCall("Eval", name_);
    log_.push_back("read " + name_);
  }
  template <class T>
  void Give(T* out) {
    Note();
    nodes::FromVec3d(value_, out);
  }

  Vec3d value_;
  std::string name_;
  Log& log_;
};

}  // namespace terrain_testing
