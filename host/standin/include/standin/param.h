// What the stand-in adds to parameters for its own host, tools and tests: the
// type of a parameter's own value, its text form, its own value and range, saving
// and loading, and connecting a source.
//
// How the framework converts. Each of the nine getters asks for one output type.
// A connected parameter runs the source node's Eval for that type with the same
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

#include <cstdint>
#include <string>
#include <type_traits>

#include "standin/access.h"
#include "standin/streams.h"
#include "vorn/export.h"
#include "vorn/param.h"

namespace standin {

// The type of a parameter's own value: one of the four SParam<T>, or Other for a
// Param of some other class (a module may derive its own), which has no own value
// that the stand-in can read or write. The four numbers are the ones saved.
enum class ParamType : std::int32_t { Double = 0, Vec3d = 1, ColorA = 2, String = 3, Other = -1 };

VORN_API ParamType TypeOf(const Param& p);

// Sets the own value from the text form that Converter writes (for a text
// parameter, the text itself). Returns false, changing nothing, for a text of
// another shape or a parameter of type Other.
VORN_API bool SetValueText(Param& p, const std::string& text);
// The own value, minimum and maximum in Converter's text form; empty for Other.
VORN_API std::string ValueText(const Param& p);
VORN_API std::string MinimumText(const Param& p);
VORN_API std::string MaximumText(const Param& p);

// Saving writes the type and the own value; a connection is the graph's, not the
// node's. False, writing nothing, for a parameter of type Other.
VORN_API bool SaveValue(const Param& p, VornOutputStream& out);
// Reads what SaveValue wrote for a parameter of the same type. With apply false
// only checks that such a value follows.
VORN_API bool LoadValue(Param& p, VornInputStream& in, bool apply);

// Connects the output of `source` to `p`; null disconnects. The parameter does not
// own the source.
inline void Connect(Param& p, Function* source) { Access::Source(p) = source; }
inline Function* Source(const Param& p) { return Access::Source(p); }

template <class T>
const T& Value(const SParam<T>& p) {
  return Access::Value(p);
}
template <class T>
void SetValue(SParam<T>& p, const std::type_identity_t<T>& value) {
  Access::Value(p) = value;
}
template <class T>
const T& Minimum(const SParam<T>& p) {
  return Access::Minimum(p);
}
template <class T>
const T& Maximum(const SParam<T>& p) {
  return Access::Maximum(p);
}

}  // namespace standin
