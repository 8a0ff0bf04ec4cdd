// A module built against the installed promised headers alone. As it stands it
// uses only what the host promises and must compile; each VN_CASE_ switch adds
// one use of something the host does not promise, which must not compile. Every
// such line carries its case's name, which the compiler quotes in its error.
// promise_check.cmake holds the table of cases and the errors expected.
#include <string>

#include "vorn/core.h"
#include "vorn/fun_context.h"
#include "vorn/function.h"
#include "vorn/param.h"
#include "vornutil/converter.h"
#include "vornutil/enum_string_parser.h"
#include "vornutil/value_types.h"
#if defined(VN_CASE_STANDIN_HEADER)
#  include "standin/param.h"  // case:standin-header
#endif

Vec3d Turned(double angle, const Vec3d& axis, const Vec3d& v) {
  Matrix m;
  m.SetAxisAngle(angle, axis);
#if defined(VN_CASE_MATRIX_ELEMENTS)
  m.m[0][0] = 1.0;  // case:matrix-elements
#endif
  return m * v;
}

std::string Choices() {
  EnumStringParser parser;
  parser.Append("Normal");
  parser.SetSelection(0);
#if defined(VN_CASE_PARSER_COPY)
  EnumStringParser copy = parser;  // case:parser-copy
  return copy.GetEnumString();
#elif defined(VN_CASE_PARSER_ASSIGN)
  EnumStringParser other;
  other = parser;  // case:parser-assign
  return other.GetEnumString();
#else
  return parser.GetEnumString();
#endif
}

double Height(const Vec3d& position, FunContext* context) {
#if defined(VN_CASE_CORE_OF_ITS_OWN)
  Core own;  // case:core-of-its-own
  return own.PlanetHeight(position, context->minimumArea);
#elif defined(VN_CASE_CORE_COPY)
  Core copy = *globalCore;  // case:core-copy
  return copy.PlanetHeight(position, context->minimumArea);
#elif defined(VN_CASE_CONTEXT_POSITION)
  return context->position_.x;  // case:context-position
#else
  if (context->coreBypass != 0) return 0.0;
  return globalCore->PlanetHeight(position, context->minimumArea);
#endif
}

double Sampled(const Vec3d& position) {
  PlanetObject* object = globalCore->planetObject;
  return object != nullptr ? object->SampleAt(position) : 0.0;
}
