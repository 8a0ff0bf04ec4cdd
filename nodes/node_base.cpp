#include "nodes/node_base.h"

namespace nodes {

namespace {

Param* NewParam(Plugged* owner, const ParamSpec& row, const std::string& textDefault) {
  const auto& v = row.value;
  switch (row.type) {
    case ValueType::kDouble: return new SParam<double>(owner, v[0]);
    case ValueType::kVec3d: return new SParam<Vec3d>(owner, v[0], v[1], v[2]);
    case ValueType::kColorA: return new SParam<ColorA>(owner, v[0], v[1], v[2], v[3]);
    case ValueType::kString: break;
  }
  return new SParam<std::string>(owner, textDefault);
}

}  // namespace

// A null pointer is stored as an empty text: copying from it would read through
// null, and the host's hook gives no answer for it. A mend beyond the plain copy
// of both texts.
void NodeBase::SetTextPair(const char* first, const char* second) {
  textFirst = first != nullptr ? first : "";
  textSecond = second != nullptr ? second : "";
}

void NodeBase::MakeRoomForParams(std::size_t count) {
  paramCount = static_cast<std::int32_t>(count);
  // Zeroed, so that the framework releases only what was made should a later
  // parameter throw.
  params = new Param*[count]();
}

void NodeBase::MakeEachParam(std::span<const ParamSpec> table, const std::string& textDefault) {
  for (const ParamSpec& row : table) {
    Param* p = NewParam(this, row, textDefault);
    params[row.index] = p;
    p->paramFlag = row.flag;
    p->paramName = row.name;
    if (row.ranged && row.type == ValueType::kDouble) static_cast<SParam<double>*>(p)->SetRange(row.minimum, row.maximum);
    if (row.kind != kDefaultParamKind) p->paramKind = row.kind;
  }
}

}  // namespace nodes
