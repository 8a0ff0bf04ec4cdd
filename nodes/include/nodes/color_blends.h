// Color Blends: blends a blend colour onto a base colour under one of 21 blend
// types, mixes the result back onto the base by an opacity and brings the mix into
// range through HSV. The node computes a Color; the other eight outputs derive
// from it.
//
// The blend type is the selection of `blendTypes`, which follows the "Blend Type"
// text in PostLoad and Update only: evaluation reads the selection, never the text.
#pragma once

#include <cstdint>
#include <string>

#include "nodes/node_base.h"
#include "vornutil/enum_string_parser.h"

class FColorBlends : public nodes::NativeNode<FColorBlends, Color> {
 public:
  static constexpr std::uint32_t kTypeId = 0x80000605;
  static constexpr const char* kName = "Color Blends";
  static constexpr const char* kCategory = "Utilities";

  enum ParamIndex : int { kBaseColor = 0, kBlendColor = 1, kOpacity = 2, kBlendType = 3 };

  static constexpr int kBlendTypeCount = 21;

  // The name of blend type `index`, "Normal" to "Luminosity"; "None of the ABove"
  // for any index outside 0 .. kBlendTypeCount - 1.
  static const char* BlendTypeName(int index);
  // The blend result of blend type `type` for base `a` and blend `b`, before the
  // opacity mix and the range treatment; `a` for a type outside the list.
  static Color BlendResult(int type, const Color& a, const Color& b);

  FColorBlends();
  ~FColorBlends() override;

  std::uint32_t GetTypeID() override { return kTypeId; }
  std::string GetName() override { return kName; }
  std::string GetCategory() override { return kCategory; }

  // PostLoad, and Update for "Blend Type", select the blend type that its text
  // names; a text that names none leaves the selection.
  int PostLoad(TList<Plugged*>* list) override;
  void Update(int index, FunContext* context) override;

  using NativeNode::Eval;
  // The other eight derive from it; text and int through the ColorA output,
  // whose alpha is always 1.
  void Eval(Color* out, FunContext* context) override;

 private:
  // The 21 blend-type names in index order and the selected one. Only PostLoad
  // and Update select, and only names in the list, so the selection always
  // indexes the list.
  EnumStringParser blendTypes;
};
