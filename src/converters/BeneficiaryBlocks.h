// The beneficiary blocks of the common field numbering: fields 1 to 555 form 15 blocks of
// 37 fields, and offset k (1 to 37) of block b (0 to 14) is field 37 x b + k. The
// converters' rules name the fields of every block by their offsets; the mapping writes
// one beneficiary for each block.
#ifndef KX_CONVERTERS_BENEFICIARYBLOCKS_H
#define KX_CONVERTERS_BENEFICIARYBLOCKS_H

namespace kx {

constexpr int kBeneficiaryBlockCount = 15;
constexpr int kBeneficiaryBlockFields = 37;

constexpr int BeneficiaryField(int block, int offset) {
  return kBeneficiaryBlockFields * block + offset;
}

}  // namespace kx

#endif
