// The node framework: Plugged, ParamObj and Function, the bases of every node.
//
// The virtual operations are declared in the order in which the host's framework
// declares them; the host's compiler lays out its tables of virtual operations
// from that order, which is the binary interface between the host and its
// plug-ins, so no operation may be added, removed or moved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vorn/export.h"
#include "vorn/fun_context.h"
#include "vorn/param.h"
#include "vorn/streams.h"
#include "vorn/tlist.h"
#include "vornutil/value_types.h"

// What GetTextTriple returns: three texts by value. The name is the stand-in's.
struct TextTriple {
  std::string first;
  std::string second;
  std::string third;
};

class VORN_API Plugged {
 public:
  Plugged();
  Plugged(const Plugged&) = delete;
  Plugged& operator=(const Plugged&) = delete;

  virtual std::uint32_t GetTypeID() = 0;
  virtual int QueryA();
  virtual int QueryB();
  virtual std::string GetName() = 0;
  virtual std::string GetInstanceName();
  virtual int QueryC(void* a, void* b, void* c, void* d);
  virtual int Load(VornInputStream& in);
  virtual int Save(VornOutputStream& out);
  virtual int PostLoad(TList<Plugged*>* list);
  virtual int QueryD(void* a);
  virtual void SetTextPair(const char* first, const char* second);
  virtual TextTriple GetTextTriple();
  virtual ~Plugged();
  virtual Plugged* Clone(int a, int b);
  virtual void Update(int index, FunContext* context);
  virtual void NotifyA();
  virtual void NotifyB();
  virtual void NotifyC();
  virtual void NotifyD(void* a, void* b);
  virtual int SetSubPlug(int index, Plugged* plug);
  virtual int QueryE(void* a);
  virtual void NotifyE(void* a, void* b);
  virtual int QueryF(void* a);
  virtual void FillStringList(void* ignored, std::vector<std::string>& list);
  virtual void NotifyF(void* a, void* b);
  virtual int QueryG();
  virtual void NotifyG(void* a, void* b);
  virtual void HandleDependsOnMessage(DependMessage message, void* data, FunContext* context);
  virtual void HandleDependedOnByMessage(DependMessage message, void* data, FunContext* context);
  virtual int QueryH();
  virtual int QueryI(void* a, void* b);
  virtual int QueryJ(int a);
  virtual int QueryK(void* a, void* b);
  virtual void NotifyH(void* a, void* b, void* c);
  virtual int QueryL();
  virtual std::intptr_t QueryM(void* ignored);
  virtual int QueryN();
  virtual std::intptr_t QueryO(void* ignored);
  virtual void NotifyI(void* a);
  virtual void NotifyJ(void* a);
  virtual int QueryP();
  virtual void SetActive(int active);

  std::string instanceName;
  std::string textFirst;
  std::string textSecond;
  // What QueryM and QueryO answer.
  std::intptr_t memberM;
  std::intptr_t memberO;
};

// A plugged object with a table of parameters, which it owns: every parameter
// stored in `params`, and the array itself, are released by the framework.
class VORN_API ParamObj : public Plugged {
 public:
  ParamObj();
  ~ParamObj() override;

  int PostLoad(TList<Plugged*>* list) override;
  int SetSubPlug(int index, Plugged* plug) override;
  void HandleDependsOnMessage(DependMessage message, void* data, FunContext* context) override;
  void HandleDependedOnByMessage(DependMessage message, void* data, FunContext* context) override;

  std::int32_t paramCount;
  Param** params;
};

class VORN_API Function : public ParamObj {
 public:
  Function();
  ~Function() override;

  int Save(VornOutputStream& out) override;
  int Load(VornInputStream& in) override;
  Plugged* Clone(int a, int b) override;
  // Called after the host changed parameter `index`.
  void Update(int index, FunContext* context) override;
  void SetActive(int active) override;

  virtual std::string GetCategory() = 0;
  // The two groups of overloads, each in the order in which the host declares
  // them, which MSVC lays out in reverse. VORN_OVERLOADS_REVERSED (the build's
  // option VN_OVERLOADS_REVERSED) declares both groups the other way round, for a
  // host whose header turns out to declare them so (README, "Binary
  // compatibility").
#if !defined(VORN_OVERLOADS_REVERSED)
  virtual void Eval(std::string* out, FunContext* context) = 0;
  virtual void Eval(ColorA* out, FunContext* context) = 0;
  virtual void Eval(Color* out, FunContext* context) = 0;
  virtual void Eval(Quaternion* out, FunContext* context) = 0;
  virtual void Eval(Vec4d* out, FunContext* context) = 0;
  virtual void Eval(Vec3d* out, FunContext* context) = 0;
  virtual void Eval(Vec2d* out, FunContext* context) = 0;
  virtual void Eval(double* out, FunContext* context) = 0;
  virtual void Eval(int* out, FunContext* context) = 0;
#else
  virtual void Eval(int* out, FunContext* context) = 0;
  virtual void Eval(double* out, FunContext* context) = 0;
  virtual void Eval(Vec2d* out, FunContext* context) = 0;
  virtual void Eval(Vec3d* out, FunContext* context) = 0;
  virtual void Eval(Vec4d* out, FunContext* context) = 0;
  virtual void Eval(Quaternion* out, FunContext* context) = 0;
  virtual void Eval(Color* out, FunContext* context) = 0;
  virtual void Eval(ColorA* out, FunContext* context) = 0;
  virtual void Eval(std::string* out, FunContext* context) = 0;
#endif
  virtual void SetOverriddenParam(Param* param);
  // The batch evaluations; how they reach the Eval operations is the framework's.
#if !defined(VORN_OVERLOADS_REVERSED)
  virtual void SIMDEval(std::string* out, FunContext* contexts, int first, int count);
  virtual void SIMDEval(ColorA* out, FunContext* contexts, int first, int count);
  virtual void SIMDEval(Color* out, FunContext* contexts, int first, int count);
  virtual void SIMDEval(Quaternion* out, FunContext* contexts, int first, int count);
  virtual void SIMDEval(Vec4d* out, FunContext* contexts, int first, int count);
  virtual void SIMDEval(Vec3d* out, FunContext* contexts, int first, int count);
  virtual void SIMDEval(Vec2d* out, FunContext* contexts, int first, int count);
  virtual void SIMDEval(double* out, FunContext* contexts, int first, int count);
  virtual void SIMDEval(int* out, FunContext* contexts, int first, int count);
#else
  virtual void SIMDEval(int* out, FunContext* contexts, int first, int count);
  virtual void SIMDEval(double* out, FunContext* contexts, int first, int count);
  virtual void SIMDEval(Vec2d* out, FunContext* contexts, int first, int count);
  virtual void SIMDEval(Vec3d* out, FunContext* contexts, int first, int count);
  virtual void SIMDEval(Vec4d* out, FunContext* contexts, int first, int count);
  virtual void SIMDEval(Quaternion* out, FunContext* contexts, int first, int count);
  virtual void SIMDEval(Color* out, FunContext* contexts, int first, int count);
  virtual void SIMDEval(ColorA* out, FunContext* contexts, int first, int count);
  virtual void SIMDEval(std::string* out, FunContext* contexts, int first, int count);
#endif
  virtual int QueryQ();
  virtual int QueryR();
  virtual int GetNodeCode();

  // 0 after the Function set-up.
  std::int32_t nodeCode;

 private:
  // The stand-in's own: what SetActive and SetOverriddenParam store.
  std::int32_t active_;
  Param* overriddenParam_;
};
