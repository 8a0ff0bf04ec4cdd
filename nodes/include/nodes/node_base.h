// What every node of this library shares: the answers to the framework's hooks,
// the making of parameters from a table, and typed parameter reads.
//
// Adding a node (Real Power, nodes/real_power.*, is the model):
//   1. Derive from NodeBase, or from ScalarNode<the node's final class> when the
//      node computes a double and derives every other output from it.
//   2. Give kTypeId, kName and kCategory, and return them from GetTypeID, GetName
//      and GetCategory.
//   3. Write the parameters as one ParamSpec table, in the order they are made,
//      with an enum of their indices; the constructor sets instanceName from the
//      node's own GetName, calls MakeParams with the table and sets nodeCode.
//   4. Write the native Eval; derive the others through nodes/conversions.h,
//      calling the native Eval through the node interface.
//   5. Add a row to the registry in plugin/registry.cpp.
// NodeBase adds no virtual operation and no data member: the host sees a plain
// Function.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "nodes/conversions.h"
#include "vorn/function.h"

namespace nodes {

// Every node of this library stores this in nodeCode at the end of construction.
inline constexpr std::int32_t kNodeCode = 3;
// The paramKind that the framework's set-up gives every parameter.
inline constexpr std::int32_t kDefaultParamKind = 11;
// The paramKind of a text parameter that holds a choice list ("0|Normal|Screen|..."),
// which the host's editor shows as a menu.
inline constexpr std::int32_t kChoiceParamKind = 8;

// The type T of the SParam<T> that a parameter is made as.
enum class ValueType { kDouble, kVec3d, kColorA, kString };

// One parameter of a node: one line of its table.
struct ParamSpec {
  int index;
  ValueType type;
  const char* name;
  // The default: the first component for a double, three for a Vec3d, four for a
  // ColorA. A text parameter's default is handed to MakeParams.
  std::array<double, 4> value{};
  std::int32_t flag = 1;
  // A range set with SetRange after the name (double parameters only).
  bool ranged = false;
  double minimum = 0.0;
  double maximum = 0.0;
  std::int32_t kind = kDefaultParamKind;
};

// Reads parameter `p` for `context` through the framework's getter for T.
template <class T>
T Read(Param& p, FunContext* context) {
  if constexpr (std::is_same_v<T, int>) return p.GetInt(context);
  else if constexpr (std::is_same_v<T, double>) return p.GetDouble(context);
  else if constexpr (std::is_same_v<T, Vec2d>) return p.GetVec2d(context);
  else if constexpr (std::is_same_v<T, Vec3d>) return p.GetVec3d(context);
  else if constexpr (std::is_same_v<T, Vec4d>) return p.GetVec4d(context);
  else if constexpr (std::is_same_v<T, Quaternion>) return p.GetQuaternion(context);
  else if constexpr (std::is_same_v<T, Color>) return p.GetColor(context);
  else if constexpr (std::is_same_v<T, ColorA>) return p.GetColorA(context);
  else return p.GetString(context);
}

class NodeBase : public Function {
 public:
  int QueryA() override { return 0; }
  int QueryB() override { return 0; }
  std::string GetInstanceName() override { return instanceName; }
  int QueryC(void*, void*, void*, void*) override { return 0; }
  int PostLoad(TList<Plugged*>* list) override { return ParamObj::PostLoad(list); }
  int QueryD(void*) override { return 1; }
  void SetTextPair(const char* first, const char* second) override;
  TextTriple GetTextTriple() override { return {}; }
  Plugged* Clone(int a, int b) override { return Function::Clone(a, b); }
  void Update(int index, FunContext* context) override { Function::Update(index, context); }
  void NotifyA() override {}
  void NotifyB() override {}
  void NotifyC() override {}
  void NotifyD(void*, void*) override {}
  int QueryE(void*) override { return 1; }
  void NotifyE(void*, void*) override {}
  int QueryF(void*) override { return 1; }
  void FillStringList(void*, std::vector<std::string>& list) override { list.clear(); }
  void NotifyF(void*, void*) override {}
  int QueryG() override { return 0; }
  void NotifyG(void*, void*) override {}
  int QueryH() override { return 1; }
  int QueryI(void*, void*) override { return 0; }
  int QueryJ(int a) override { return a == 1 ? 1 : -1; }
  int QueryK(void*, void*) override { return -1; }
  void NotifyH(void*, void*, void*) override {}
  int QueryL() override { return 1; }
  std::intptr_t QueryM(void*) override { return memberM; }
  int QueryN() override { return 1; }
  std::intptr_t QueryO(void*) override { return memberO; }
  void NotifyI(void*) override {}
  void NotifyJ(void*) override {}
  int QueryP() override { return 1; }
  int QueryQ() override { return 0; }
  int QueryR() override { return 1; }
  int GetNodeCode() override { return nodeCode; }

 protected:
  NodeBase() = default;

  // Sizes the parameter table for `table` and makes its parameters in the order
  // of the table; a text parameter starts with `textDefault`.
  void MakeParams(std::span<const ParamSpec> table, const std::string& textDefault = {});

  Param& param(int index) const { return *params[index]; }
};

// A node that computes a double; the other eight outputs derive from it. Node is
// the node's own class, which must be final: each derived output calls the double
// Eval through the node interface, and as nothing can override it the compiler
// binds that call directly (and may inline it) instead of dispatching at run time.
template <class Node>
class ScalarNode : public NodeBase {
 public:
  using NodeBase::Eval;
  void Eval(std::string* out, FunContext* context) final { Derive(out, context); }
  void Eval(ColorA* out, FunContext* context) final { Derive(out, context); }
  void Eval(Color* out, FunContext* context) final { Derive(out, context); }
  void Eval(Quaternion* out, FunContext* context) final { Derive(out, context); }
  void Eval(Vec4d* out, FunContext* context) final { Derive(out, context); }
  void Eval(Vec3d* out, FunContext* context) final { Derive(out, context); }
  void Eval(Vec2d* out, FunContext* context) final { Derive(out, context); }
  void Eval(int* out, FunContext* context) final { Derive(out, context); }

 private:
  template <class T>
  void Derive(T* out, FunContext* context) {
    static_assert(std::is_final_v<Node>, "a scalar node's class must be final");
    // Starts from 0.0: a native Eval that writes nothing leaves a defined value.
    double d = 0.0;
    Node& self = static_cast<Node&>(*this);
    self.Eval(&d, context);
    FromDouble(d, out);
  }
};

}  // namespace nodes
