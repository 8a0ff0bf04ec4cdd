// The one door from the stand-in's own additions to the private state of the
// framework's classes. The classes name it as a friend and nothing else; the
// free functions of the other standin/ headers go through it, so that every
// class keeps the single definition its header gives.
#pragma once

#include <string>
#include <vector>

#include "vorn/core.h"
#include "vorn/fun_context.h"
#include "vorn/param.h"
#include "vornutil/enum_string_parser.h"

namespace standin {

class PlanetModel;

class Access {
 public:
  static Function*& Source(Param& p) { return p.source_; }
  static Function* Source(const Param& p) { return p.source_; }

  template <class T>
  static T& Value(SParam<T>& p) {
    return p.value_;
  }
  template <class T>
  static const T& Value(const SParam<T>& p) {
    return p.value_;
  }
  template <class T>
  static const T& Minimum(const SParam<T>& p) {
    return p.minimum_;
  }
  template <class T>
  static const T& Maximum(const SParam<T>& p) {
    return p.maximum_;
  }

  static const PlanetModel*& Planet(Core& core) { return core.planet_; }
  // The one core of the stand-in's vorn, made before anything runs.
  static Core MakeCore() { return Core(); }

  static Vec3d& Position(FunContext& context) { return context.position_; }
  static const Vec3d& Position(const FunContext& context) { return context.position_; }

  static const std::vector<std::string>& Choices(const EnumStringParser& parser) { return parser.choices_; }
};

}  // namespace standin
