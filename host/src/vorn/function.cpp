/*
 * Gives nodes their default behaviour, from Plugged's fixed answers, through ParamObj's ownership
 * and connection of parameters, to Function's saving, loading and evaluation over runs of
 * contexts. A saved record is the type id, the parameter count and then each parameter's own value
 * in index order, and Load accepts nothing else. A node must therefore have its parameters set up,
 * in the same order as when it was saved, before Load is called. Connections are not part of the
 * record.
 */
#include "vorn/function.h"

#include "standin/function.h"
#include "standin/param.h"
#include "standin/streams.h"
#include "standin/tlist.h"

using standin::kUnanswered;

Plugged::Plugged() : memberM(0), memberO(0) {}
Plugged::~Plugged() = default;

int Plugged::QueryA() { return kUnanswered; }
int Plugged::QueryB() { return kUnanswered; }
std::string Plugged::GetInstanceName() { return {}; }
int Plugged::QueryC(void*, void*, void*, void*) { return kUnanswered; }
// 0 is also what Function's Load and Save return on failure, so a class that keeps these two
// defaults reports that nothing was loaded or saved.
int Plugged::Load(VornInputStream&) { return 0; }
int Plugged::Save(VornOutputStream&) { return 0; }
int Plugged::PostLoad(TList<Plugged*>*) { return kUnanswered; }
int Plugged::QueryD(void*) { return kUnanswered; }
void Plugged::SetTextPair(const char*, const char*) {}
TextTriple Plugged::GetTextTriple() { return {textFirst, textSecond, {}}; }
Plugged* Plugged::Clone(int, int) { return nullptr; }
void Plugged::Update(int, FunContext*) {}
void Plugged::NotifyA() {}
void Plugged::NotifyB() {}
void Plugged::NotifyC() {}
void Plugged::NotifyD(void*, void*) {}
int Plugged::SetSubPlug(int, Plugged*) { return 0; }
int Plugged::QueryE(void*) { return kUnanswered; }
void Plugged::NotifyE(void*, void*) {}
int Plugged::QueryF(void*) { return kUnanswered; }
void Plugged::FillStringList(void*, std::vector<std::string>&) {}
void Plugged::NotifyF(void*, void*) {}
int Plugged::QueryG() { return kUnanswered; }
void Plugged::NotifyG(void*, void*) {}
void Plugged::HandleDependsOnMessage(DependMessage, void*, FunContext*) {}
void Plugged::HandleDependedOnByMessage(DependMessage, void*, FunContext*) {}
int Plugged::QueryH() { return kUnanswered; }
int Plugged::QueryI(void*, void*) { return kUnanswered; }
int Plugged::QueryJ(int) { return kUnanswered; }
int Plugged::QueryK(void*, void*) { return kUnanswered; }
void Plugged::NotifyH(void*, void*, void*) {}
int Plugged::QueryL() { return kUnanswered; }
std::intptr_t Plugged::QueryM(void*) { return kUnanswered; }
int Plugged::QueryN() { return kUnanswered; }
std::intptr_t Plugged::QueryO(void*) { return kUnanswered; }
void Plugged::NotifyI(void*) {}
void Plugged::NotifyJ(void*) {}
int Plugged::QueryP() { return kUnanswered; }
void Plugged::SetActive(int) {}

ParamObj::ParamObj() : paramCount(0), params(nullptr) {}

ParamObj::~ParamObj() {
  if (params != nullptr) {
    // Each slot below paramCount must hold null or a parameter made with new, and the array itself
    // must come from new[]. A slot left uninitialised would be deleted as if it were a pointer to
    // a parameter.
    for (std::int32_t i = 0; i < paramCount; ++i) delete params[i];
    delete[] params;
  }
}

int ParamObj::PostLoad(TList<Plugged*>*) { return 1; }

// Connects `plug` to the parameter at `index`, or disconnects the parameter when `plug` is null.
// Returns 1 on success; a bad index, an empty slot or an unsuitable plug gives 0 and leaves the
// present connection as it was.
int ParamObj::SetSubPlug(int index, Plugged* plug) {
  Param* param = standin::ParamAt(*this, index);
  if (param == nullptr) return 0;
  if (plug == nullptr) {
    standin::Connect(*param, nullptr);
    return 1;
  }
  // A parameter reads its source by calling Function's Eval, so a plug of another class cannot
  // serve as one.
  auto* source = dynamic_cast<Function*>(plug);
  if (source == nullptr) return 0;
  standin::Connect(*param, source);
  return 1;
}

void ParamObj::HandleDependsOnMessage(DependMessage, void*, FunContext*) {}
void ParamObj::HandleDependedOnByMessage(DependMessage, void*, FunContext*) {}

// Folds three cases into one null result: no array yet, an index out of range (3 when paramCount
// is 3), and an empty slot. Callers need a single test.
Param* standin::ParamAt(const ParamObj& node, int index) {
  if (node.params == nullptr || index < 0 || index >= node.paramCount) return nullptr;
  return node.params[index];
}

// With duplicate names the lowest index wins; -1 means that no parameter has the name.
int standin::FindParam(const ParamObj& node, const std::string& name) {
  for (int i = 0; i < node.paramCount; ++i)
    if (node.params != nullptr && node.params[i] != nullptr && node.params[i]->paramName == name) return i;
  return -1;
}

Function::Function() : nodeCode(0), active_(1), overriddenParam_(nullptr) {}
Function::~Function() = default;

// Gives up with 0 at the first empty slot or parameter that cannot be saved. What was written up
// to then stays in the stream, so the caller must discard it.
int Function::Save(VornOutputStream& out) {
  // The unsigned id is stored as a signed number and cast back in Load, so an id of 0xFFFFFFFF
  // travels as -1 and still compares equal.
  out.WriteInt32(static_cast<std::int32_t>(GetTypeID()));
  out.WriteInt32(paramCount);
  for (int i = 0; i < paramCount; ++i) {
    Param* param = standin::ParamAt(*this, i);
    if (param == nullptr || !standin::SaveValue(*param, out)) return 0;
  }
  return 1;
}

int Function::Load(VornInputStream& in) {
  // A stream that has already failed holds no record to read; it is left as it is.
  if (in.Failed()) return 0;
  // Two passes: check the whole record first, so that a damaged or foreign one
  // leaves every value as it was. A record that is refused leaves the stream where
  // the record starts, so that the host can hand it to another reader.
  const std::size_t start = in.Position();
  const auto refuse = [&] {
    in.Seek(start);
    return 0;
  };
  // The false pass runs each check and stores nothing. Only when it reaches the last parameter
  // does the true pass reread the same bytes and store the values.
  for (const bool apply : {false, true}) {
    in.Seek(start);
    std::int32_t typeId = 0;
    std::int32_t count = 0;
    if (!in.ReadInt32(typeId) || static_cast<std::uint32_t>(typeId) != GetTypeID()) return refuse();
    // The count must match exactly: a node with three parameters refuses a record of two rather
    // than loading part of it.
    if (!in.ReadInt32(count) || count != paramCount) return refuse();
    for (int i = 0; i < paramCount; ++i) {
      Param* param = standin::ParamAt(*this, i);
      if (param == nullptr || !standin::LoadValue(*param, in, apply)) return refuse();
    }
  }
  return 1;
}

Plugged* Function::Clone(int, int) { return nullptr; }
void Function::Update(int, FunContext*) {}
void Function::SetActive(int value) { active_ = value; }
void Function::SetOverriddenParam(Param* param) { overriddenParam_ = param; }

namespace {

// Makes one Eval call per element, with the overload picked by the type of `out`. `first` offsets
// both arrays alike: first 2 and count 3 evaluate contexts 2, 3 and 4 into out[2], out[3] and
// out[4]. A count of zero does nothing.
template <class T>
void EvalEach(Function& node, T* out, FunContext* contexts, int first, int count) {
  if (out == nullptr || contexts == nullptr) return;
  for (int i = first; i < first + count; ++i) node.Eval(&out[i], &contexts[i]);
}

}  // namespace

void Function::SIMDEval(std::string* out, FunContext* c, int first, int count) { EvalEach(*this, out, c, first, count); }
void Function::SIMDEval(ColorA* out, FunContext* c, int first, int count) { EvalEach(*this, out, c, first, count); }
void Function::SIMDEval(Color* out, FunContext* c, int first, int count) { EvalEach(*this, out, c, first, count); }
void Function::SIMDEval(Quaternion* out, FunContext* c, int first, int count) { EvalEach(*this, out, c, first, count); }
void Function::SIMDEval(Vec4d* out, FunContext* c, int first, int count) { EvalEach(*this, out, c, first, count); }
void Function::SIMDEval(Vec3d* out, FunContext* c, int first, int count) { EvalEach(*this, out, c, first, count); }
void Function::SIMDEval(Vec2d* out, FunContext* c, int first, int count) { EvalEach(*this, out, c, first, count); }
void Function::SIMDEval(double* out, FunContext* c, int first, int count) { EvalEach(*this, out, c, first, count); }
void Function::SIMDEval(int* out, FunContext* c, int first, int count) { EvalEach(*this, out, c, first, count); }

int Function::QueryQ() { return kUnanswered; }
int Function::QueryR() { return kUnanswered; }
int Function::GetNodeCode() { return nodeCode; }
