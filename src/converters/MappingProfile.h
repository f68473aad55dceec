// The mapping profile of a source package: the few places where the mapping writes a
// client differently for the package it comes from, as data. Each converter defines its
// package's profile in its own file and hands it out (XferProg::Profile); the mapping asks
// the current converter for it and names no package. Keywords are host keywords, fields
// are numbers of the common field numbering; the empty profile (every member left at its
// default) adds nothing to what the mapping writes for every package.
#ifndef KX_CONVERTERS_MAPPINGPROFILE_H
#define KX_CONVERTERS_MAPPINGPROFILE_H

#include <cstdint>
#include <span>

namespace kx {

// The trust's two trustees: one address-map position and its keyword, with the field of
// each trustee.
constexpr int kTrusteeCount = 2;
struct TrusteeRow {
  int position;
  int keyword;
  int fields[kTrusteeCount];
};

// A source code text of an income or expense line with its host line code.
struct LineCodeText {
  const char* text;
  int32_t code;
};

// Where the capital rows of the rental statements have their description: `offset`
// fields from the class field, written under `keyword` (0: the description keyword of
// the other statements). An offset of 0 stands for none: the rental statements then
// have no capital rows.
struct CapitalDescription {
  int offset = 0;
  int keyword = 0;
};

// How a beneficiary's allocation share is given when it is not in units.
enum class ShareRate {
  None,          // no share rule: the share Column holds nothing more
  OfRateField,   // the raw amount of the block's rate field divided by `rateScale`
  PartsOfBases,  // one rate per part: part over base in per cent
};
// One rate of a share given in parts: beneficiary-block offsets of the part and the base,
// and the data word of its Cell.
struct SharePart {
  int part;
  int base;
  int32_t data;
};
// The method field's whole-unit value chooses: `unitsMethod` a share in units,
// `rateMethod` a rate (kEveryOtherMethod: every other value); any other value nothing.
constexpr int kEveryOtherMethod = -1;
struct ShareRule {
  ShareRate rate = ShareRate::None;
  int unitsMethod = 0;
  int rateMethod = 0;
  float rateScale = 1.0f;
  std::span<const SharePart> parts = {};
};

struct MappingProfile {
  // Written after the trustee positions every package has.
  std::span<const TrusteeRow> trusteeRows = {};
  // Tested after the line code texts every package has.
  std::span<const LineCodeText> lineCodeTexts = {};
  CapitalDescription rentalCapital = {};
  ShareRule share = {};
};

}  // namespace kx

#endif
