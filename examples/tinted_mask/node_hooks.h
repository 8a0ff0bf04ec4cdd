// The hooks of the node interface that a node answers the same way whatever it
// computes: a base for nodes that answer them as this SDK's own nodes do, and
// leave Load, Save, SetSubPlug, SetActive, the dependency messages,
// SetOverriddenParam and SIMDEval to the framework.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vorn/function.h"

class HookedFunction : public Function {
 public:
  int QueryA() override { return 0; }
  int QueryB() override { return 0; }
  std::string GetInstanceName() override { return instanceName; }
  int QueryC(void*, void*, void*, void*) override { return 0; }
  // The framework resolves what the parameters were connected to: its answer is
  // the node's.
  int PostLoad(TList<Plugged*>* list) override { return ParamObj::PostLoad(list); }
  int QueryD(void*) override { return 1; }
  // A null text is stored as an empty one.
  void SetTextPair(const char* first, const char* second) override {
    textFirst = first != nullptr ? first : "";
    textSecond = second != nullptr ? second : "";
  }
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
  HookedFunction() = default;
};
