// Node parameters: a value of one of four types, or a connection to the output
// of another node.
//
// Reading a parameter. Each of the nine getters asks for one output type. A
// connected parameter runs the source node's Eval for that type with the same
// context. An unconnected one converts its own value by this table, the one place
// where the framework converts between types:
//
//   own value  | int      | double | Vec2d | Vec3d, Color | Vec4d, Quaternion | ColorA    | string
//   -----------+----------+--------+-------+--------------+-------------------+-----------+-----------
//   double d   | int(d)   | d      | d d   | d d d        | d d d d           | d d d d   | text of d
//   Vec3d v    | int(x)   | x      | x y   | x y z        | x y z 0           | x y z 1   | text of v
//   ColorA c   | int(r)   | r      | r g   | r g b        | r g b a           | r g b a   | text of c
//   string s   | the value that s reads as, then the row of that value's type  | s
//
// int(d) truncates toward zero, gives 0 for not-a-number and saturates at the
// ends of the int range. A text reads as the value that Converter writes: one
// number is a double, three numbers separated by "," a Vec3d, four a ColorA
// ("nan", "inf" and "-inf" included); any other text reads as the double 0.
//
// Values are stored as given: the range is metadata for editors, and neither
// SetValue nor the getters apply it.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <utility>

#include "vorn/export.h"
#include "vorn/fun_context.h"
#include "vorn/streams.h"
#include "vornutil/converter.h"
#include "vornutil/value_types.h"

class Plugged;
class Function;

// The converter that every new parameter records.
extern VORN_API Converter globalConverter;

enum class ParamType : std::int32_t { Double = 0, Vec3d = 1, ColorA = 2, String = 3 };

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

  virtual ParamType Type() const = 0;
  // Sets the own value from the text form that Converter writes (for a text
  // parameter, the text itself). Returns false, changing nothing, for a text of
  // another shape.
  virtual bool SetValueText(const std::string& text) = 0;
  virtual std::string ValueText() const = 0;
  virtual std::string MinimumText() const = 0;
  virtual std::string MaximumText() const = 0;

  // Saving writes the own value; a connection is the graph's, not the node's.
  virtual void SaveValue(VornOutputStream& out) const = 0;
  // With apply false only checks that a value of this parameter's type follows.
  virtual bool LoadValue(VornInputStream& in, bool apply) = 0;

  // Connects the output of `source` to this parameter; null disconnects. The
  // parameter does not own the source.
  void Connect(Function* source) { source_ = source; }
  Function* Source() const { return source_; }

  Plugged* owner;
  std::int32_t paramFlag = 1;
  std::int32_t paramKind = 11;
  std::string paramName;
  Converter* converter;

 protected:
  Function* source_ = nullptr;
};

template <class T>
class VORN_API SParam final : public Param {
 public:
  // One constructor per type, each with the default value whole. They are
  // templates so that the library's explicit instantiations leave out the three
  // that do not fit.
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

  ParamType Type() const override;
  bool SetValueText(const std::string& text) override;
  std::string ValueText() const override;
  std::string MinimumText() const override;
  std::string MaximumText() const override;
  void SaveValue(VornOutputStream& out) const override;
  bool LoadValue(VornInputStream& in, bool apply) override;

  void SetRange(const T& minimum, const T& maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
  }
  const T& Minimum() const { return minimum_; }
  const T& Maximum() const { return maximum_; }
  const T& Value() const { return value_; }
  void SetValue(const T& value) { value_ = value; }

 private:
  T value_;
  T minimum_;
  T maximum_;
};

// GCC for Windows leaves the inline members out of the DLL's exports of these
// instantiations, so there the DLL's users instantiate those themselves and import
// the rest.
#if !defined(__MINGW32__) || defined(VORN_BUILD)
extern template class SParam<double>;
extern template class SParam<Vec3d>;
extern template class SParam<ColorA>;
extern template class SParam<std::string>;
#endif
