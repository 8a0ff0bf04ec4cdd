// What every node of this library shares: the answers to the framework's hooks,
// the making of parameters from a table, typed parameter reads, and the outputs
// that a node derives from the one type it computes.
//
// Adding a node (dP, nodes/dp.*, is the model):
//   1. Derive from NativeNode<the node's own class, the type it computes>
//      (ScalarNode<...> for a double), which writes the other eight outputs from
//      that one, and make the class final unless something derives from it; or
//      derive from NodeBase when the node computes more than one type itself, as
//      Real Power does.
//   2. Give kTypeId, kName and kCategory, and return them from GetTypeID, GetName
//      and GetCategory.
//   3. Write the parameters as one ParamSpec table, in the order they are made,
//      with an enum of their indices; the constructor sets instanceName from the
//      node's own GetName, calls MakeParams with the table and sets nodeCode.
//   4. Write the native Eval, after `using NativeNode::Eval;` (or ScalarNode).
//   5. Add a row to the registry in plugin/registry.cpp.
// NodeBase and the skeletons add no virtual operation and no data member: the
// host sees a plain Function.
#pragma once

#include <array>
#include <cstddef>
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
// The paramKind of a text parameter that holds a choice list ("Blend Type" of
// Color Blends); what the kind means to its editor is the host's.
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

  // Makes room for `count` parameters, then makes the parameters of `table` in
  // its order; a text parameter starts with `textDefault`. MakeParams does both.
  // A node that has more to do between the two (Color Blends builds its choice
  // list there) calls them itself.
  void MakeParams(std::span<const ParamSpec> table, const std::string& textDefault = {}) {
    MakeRoomForParams(table.size());
    MakeEachParam(table, textDefault);
  }
  void MakeRoomForParams(std::size_t count);
  void MakeEachParam(std::span<const ParamSpec> table, const std::string& textDefault = {});

  Param& param(int index) const { return *params[index]; }
};

namespace detail {

// The Eval for output T of a node whose native type is Native: it evaluates the
// output that T derives from through the node interface, as Node, and converts
// it. Where Node, the node's own class, is final, nothing can override the Eval
// called, and the compiler binds that call directly (and may inline it) instead
// of dispatching at run time.
template <class Node, class Native, class T, class Base>
class DerivedEval : public Base {
 public:
  using Base::Eval;
  void Eval(T* out, FunContext* context) override {
    // Starts from the type's default: a native Eval that writes nothing leaves a
    // defined value.
    DerivedSource<Native, T> value{};
    static_cast<Node&>(*this).Eval(&value, context);
    Derive(value, out);
  }
};
// The native type's own Eval is the node's.
template <class Node, class Native, class Base>
class DerivedEval<Node, Native, Native, Base> : public Base {
 public:
  using Base::Eval;
};

template <class Node, class Native, class Base, class... Outputs>
struct DerivedEvals {
  using type = Base;
};
template <class Node, class Native, class Base, class T, class... Outputs>
struct DerivedEvals<Node, Native, Base, T, Outputs...> {
  using type = typename DerivedEvals<Node, Native, DerivedEval<Node, Native, T, Base>, Outputs...>::type;
};

// One link for each of the nine outputs, in the order of the node interface.
template <class Node, class Native>
using AllDerivedEvals = typename DerivedEvals<Node, Native, NodeBase, std::string, ColorA, Color, Quaternion, Vec4d,
                                              Vec3d, Vec2d, double, int>::type;

}  // namespace detail

// A node that computes one type, double, Color or Vec3d, and derives the other
// eight outputs from it (nodes/conversions.h): the node writes only its native
// Eval.
template <class Node, class Native>
class NativeNode : public detail::AllDerivedEvals<Node, Native> {
 public:
  using detail::AllDerivedEvals<Node, Native>::Eval;
};

// A node that computes a double.
template <class Node>
class ScalarNode : public NativeNode<Node, double> {
 public:
  using NativeNode<Node, double>::Eval;
};

}  // namespace nodes
