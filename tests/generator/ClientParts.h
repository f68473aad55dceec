// The parts a generated client is made of, each writing its fields into the client's
// block with the client's own random numbers: beneficiaries (block b, 0-14, holds fields
// 37*b + 1 to 37*b + 37), statements and income, and the kinds of client made of them.
#ifndef KX_TESTS_GENERATOR_CLIENTPARTS_H
#define KX_TESTS_GENERATOR_CLIENTPARTS_H

#include <string>
#include <vector>

#include "Block.h"
#include "Random.h"
#include "converters/BeneficiaryBlocks.h"

namespace kxgen::detail {

constexpr int kBeneficiaryBlocks = kx::kBeneficiaryBlockCount;
// The field at `offset` (1-37) of beneficiary block `block`, and the offsets written.
inline int Ben(int block, int offset) { return kx::BeneficiaryField(block, offset); }

enum Offset {
  kKind = 1,
  kFirst = 2,
  kInitial = 3,
  kFlag = 5,
  kLast = 7,
  kSin = 8,
  kBusinessNumber = 9,
  kOrganisation = 10,
  kContact = 11,
  kTrustNumber = 12,
  kCity = 20,
  kStreet = 21,
  kUnit = 22,
  kPostal = 23,
  kProvince = 24,
  kShareCode = 25,
  kFixed = 26,
  kShare = 27,
  kTotalB = 31,
  kTotalA = 32,
  kIncomeB = 33,
  kIncomeA = 34,
  kAllocation = 36,
};

// One beneficiary; `share` is its part in thousandths of the income.
void Beneficiary(Block& c, Rng& rng, int block, const std::string& familyName, int share,
                 bool full);
// Splits 1000 thousandths into `count` positive parts.
std::vector<int> Shares(Rng& rng, int count);

// The statements of the trust's business, rental property and farm, owned by
// ownerFirst owner, and its shareholdings.
void Business(Block& c, Rng& rng, const std::string& owner, const std::string& ownerFirst,
              bool full);
void Rental(Block& c, Rng& rng, const std::string& owner, const std::string& ownerFirst, bool full);
void Farm(Block& c, Rng& rng, const std::string& owner, const std::string& ownerFirst, bool full);
void Shares(Block& c, Rng& rng, const std::string& owner);

// A realistic trust; with `full` every part is present, with all 15 beneficiaries.
void Trust(Block& c, Rng& rng, int index, bool full);
// A full trust in which every other line holds a value too.
void FullClient(Block& c, Rng& rng, int index);
// A typical trust with one damage: odd client k of a file gets damage k mod the number of
// damages.
void OddClient(Block& c, Rng& rng, int index, int oddNumber);

}  // namespace kxgen::detail

#endif
