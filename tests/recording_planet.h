// Test doubles that write, into one log and in the order they happen, what an
// evaluation asks for: the planet core's queries, the planet object's samples and
// the reads of parameter sources connected with SetSubPlug or to a parameter.
#pragma once

#include <cstdint>
#include <optional>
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

// A node that gives `value` for every output (its x for the scalar ones) and
// notes each evaluation: into the test's log, as "read <name>" or, with
// `logsType`, as "<name> <type>"; into the call log as "Eval(<name>)"; and the
// context in lastContext. A set `text` replaces the value's text, and
// `specialText` replaces it for the context `special`; a set `w` is the fourth
// component of the ColorA, Quaternion and Vec4d outputs.
class RecordingSource final : public nodes::NodeBase {
 public:
  RecordingSource(Log& log, std::string name, Vec3d given = {}) : value(given), name_(std::move(name)), log_(log) {}

  std::uint32_t GetTypeID() override { return 1; }
  std::string GetName() override { return name_; }
  std::string GetCategory() override { return "Test"; }
  void Eval(std::string* out, FunContext* context) override {
    Note("text", context);
    if (context == special && special != nullptr) {
      *out = specialText;
    } else if (text) {
      *out = *text;
    } else {
      nodes::FromVec3d(value, out);
    }
  }
  void Eval(ColorA* out, FunContext* context) override { Give("ColorA", out, context); }
  void Eval(Color* out, FunContext* context) override { Give("Color", out, context); }
  void Eval(Quaternion* out, FunContext* context) override { Give("Quaternion", out, context); }
  void Eval(Vec4d* out, FunContext* context) override { Give("Vec4d", out, context); }
  void Eval(Vec3d* out, FunContext* context) override {
    Note("Vec3d", context);
    *out = value;
  }
  void Eval(Vec2d* out, FunContext* context) override { Give("Vec2d", out, context); }
  void Eval(double* out, FunContext* context) override { Give("double", out, context); }
  void Eval(int* out, FunContext* context) override { Give("int", out, context); }

  Vec3d value;
  bool logsType = false;
  std::optional<std::string> text;
  std::optional<double> w;
  FunContext* special = nullptr;
  std::string specialText;
  FunContext* lastContext = nullptr;

 private:
  void Note(const char* type, FunContext* context) {
    standin::RecordCall("Eval", name_);
    log_.push_back(logsType ? name_ + " " + type : "read " + name_);
    lastContext = context;
  }
  template <class T>
  void Give(const char* type, T* out, FunContext* context) {
    Note(type, context);
    nodes::FromVec3d(value, out);
    Fourth(out);
  }
  template <class T>
  void Fourth(T*) {}
  void Fourth(ColorA* out) { out->a = w.value_or(out->a); }
  void Fourth(Quaternion* out) { out->w = w.value_or(out->w); }
  void Fourth(Vec4d* out) { out->w = w.value_or(out->w); }

  std::string name_;
  Log& log_;
};

}  // namespace terrain_testing
