// Node parameters: a value of one of four types, or a connection to the output
// of another node. Any getter works on any type: the framework converts, and
// where a node is connected to the parameter, it evaluates that node.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <utility>

#include "vorn/export.h"
#include "vorn/fun_context.h"
#include "vornutil/converter.h"
#include "vornutil/value_types.h"

class Plugged;
class Function;

namespace standin {
class Access;
}

// The converter that every new parameter records.
extern VORN_API Converter globalConverter;

class VORN_API Param {
 public:
  explicit Param(Plugged* owner);
  Param(const Param&) = delete;
  Param& operator=(const Param&) = delete;
  virtual ~Param();

  virtual int GetInt(FunContext* context) = 0;
  virtual double GetDouble(FunContext* context) = 0;
  virtual Vec2d GetVec2d(FunContext* context) = 0;
  virtual Vec3d GetVec3d(FunContext* context) = 0;
  virtual Vec4d GetVec4d(FunContext* context) = 0;
  virtual Quaternion GetQuaternion(FunContext* context) = 0;
  virtual Color GetColor(FunContext* context) = 0;
  virtual ColorA GetColorA(FunContext* context) = 0;
  virtual std::string GetString(FunContext* context) = 0;

  Plugged* owner;
  // What the flag means is the host's.
  std::int32_t paramFlag;
  // 11 after the set-up; what the kind means is the host's.
  std::int32_t paramKind;
  std::string paramName;
  // The address of globalConverter.
  Converter* converter;

 private:
  // The stand-in's own: the node connected to the parameter, if any, which the
  // parameter does not own.
  friend class standin::Access;
  template <class>
  friend class SParam;
  Function* source_;
};

template <class T>
class SParam final : public Param {
 public:
  // One constructor per type, each with the default value whole; the minimum and
  // maximum start from ExtremeHelper::GetExtremes. Their inline code, and the
  // members below, are the stand-in's. They are templates so that the library's
  // explicit instantiations leave out the three that do not fit.
  template <class U = T>
    requires std::same_as<U, double>
  SParam(Plugged* owner_, double value) : Param(owner_), value_(value) {
    ExtremeHelper::GetExtremes(minimum_, maximum_);
  }
  template <class U = T>
    requires std::same_as<U, Vec3d>
  SParam(Plugged* owner_, double x, double y, double z) : Param(owner_), value_{x, y, z} {
    ExtremeHelper::GetExtremes(minimum_, maximum_);
  }
  template <class U = T>
    requires std::same_as<U, ColorA>
  SParam(Plugged* owner_, double r, double g, double b, double a) : Param(owner_), value_{r, g, b, a} {
    ExtremeHelper::GetExtremes(minimum_, maximum_);
  }
  template <class U = T>
    requires std::same_as<U, std::string>
  SParam(Plugged* owner_, std::string value) : Param(owner_), value_(std::move(value)) {
    ExtremeHelper::GetExtremes(minimum_, maximum_);
  }

  int GetInt(FunContext* context) override;
  double GetDouble(FunContext* context) override;
  Vec2d GetVec2d(FunContext* context) override;
  Vec3d GetVec3d(FunContext* context) override;
  Vec4d GetVec4d(FunContext* context) override;
  Quaternion GetQuaternion(FunContext* context) override;
  Color GetColor(FunContext* context) override;
  ColorA GetColorA(FunContext* context) override;
  std::string GetString(FunContext* context) override;

  // Minimum first.
  void SetRange(const T& minimum, const T& maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
  }

 private:
  friend class standin::Access;
  T value_;
  T minimum_;
  T maximum_;
};

// The four instantiations are vorn's, which exports them (the explicit
// instantiation definitions in its source); its users declare them here. GCC for
// Windows leaves the inline members out of a DLL's exports of an instantiation,
// so there the users instantiate those themselves and reach the rest through the
// import library.
#if !defined(VORN_BUILD) && !defined(__MINGW32__)
extern template class VORN_API SParam<double>;
extern template class VORN_API SParam<Vec3d>;
extern template class VORN_API SParam<ColorA>;
extern template class VORN_API SParam<std::string>;
#endif
