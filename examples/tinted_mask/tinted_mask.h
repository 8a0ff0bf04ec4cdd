// Tinted Mask: a mask in [0, 1], read from whatever the host connects to "Mask"
// (a slope, a height remapped, another module's node), shaped by the falloff
// chosen in "Falloff" and multiplied into the colour "Tint": a layer of colour
// that a planet's surface shader lays over the ground where the mask is high.
#pragma once

#include <cstdint>
#include <string>

#include "node_hooks.h"
#include "vornutil/enum_string_parser.h"

class FTintedMask final : public HookedFunction {
 public:
  static constexpr std::uint32_t kTypeId = 0x80000710;
  static constexpr const char* kName = "Tinted Mask";
  static constexpr const char* kCategory = "Utilities";

  enum ParamIndex : int { kMask = 0, kTint = 1, kFalloff = 2, kParamCount = 3 };
  // The entries of "Falloff", in the order of the choice list.
  enum Falloff : int { kLinear = 0, kSmooth = 1, kStep = 2, kFalloffCount = 3 };

  FTintedMask();
  // The parameters belong to the framework; the choice list is the node's own.
  ~FTintedMask() override { falloffs.Clear(); }

  std::uint32_t GetTypeID() override { return kTypeId; }
  std::string GetName() override { return kName; }
  std::string GetCategory() override { return kCategory; }

  // The choice follows the "Falloff" text after a load and after each edit.
  int PostLoad(TList<Plugged*>* list) override;
  void Update(int index, FunContext* context) override;

  // double: the shaped mask; ColorA: the tint's colour times the mask, with the
  // tint's alpha; every other output derives from those two.
  void Eval(double* out, FunContext* context) override;
  void Eval(ColorA* out, FunContext* context) override;
  void Eval(std::string* out, FunContext* context) override;
  void Eval(Color* out, FunContext* context) override;
  void Eval(Quaternion* out, FunContext* context) override;
  void Eval(Vec4d* out, FunContext* context) override;
  void Eval(Vec3d* out, FunContext* context) override;
  void Eval(Vec2d* out, FunContext* context) override;
  void Eval(int* out, FunContext* context) override;

 private:
  void SelectFalloff(FunContext* context);
  ColorA Tinted(FunContext* context);

  // "Linear", "Smooth", "Step" and the selected one. Only PostLoad and Update
  // change it, never an evaluation.
  EnumStringParser falloffs;
};
