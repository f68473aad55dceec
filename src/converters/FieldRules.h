// The rule tables behind the converters' field hooks. A converter's rules are rows of
// {field set, rule}; a field set names beneficiary-block offsets (offset k stands for field
// 37*b + k of each of the 15 blocks) and single field numbers. The rows both converters
// have in common are one shared table. A FieldRuleTable expands a converter's rows once
// into a direct table indexed by field number, so the hook costs one bound check and one
// read for every field it does not handle.
#ifndef KX_CONVERTERS_FIELDRULES_H
#define KX_CONVERTERS_FIELDRULES_H

#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "converters/BeneficiaryBlocks.h"
#include "extract/FieldSet.h"

namespace kx {

// Maps a source value n onto a host code. A value not among the pairs is looked up in
// `fallback` when there is one; otherwise it gives `otherwise`, or the value itself when
// `otherwise` is empty.
struct CodePair {
  int value;
  int code;
};
struct CodeTable {
  std::span<const CodePair> pairs;
  std::optional<int> otherwise;
  const CodeTable* fallback = nullptr;
  int Lookup(int value) const;
};

// What a rule's action is given: the field number and the parameters of its row. An
// action that codes the text's whole-number value reads it (WholeValue) on entry itself,
// so that no other field pays for the reading.
struct RuleCall {
  int field;
  int arg;
  const char* word;
  const CodeTable* table;
};
// Rewrites the field text (a buffer of kGetFieldBufferSize bytes) in place.
using RuleFunction = void (*)(char* text, const RuleCall& call);

// The fields an action reads besides the one it rewrites, named by its row's arg.
enum class ArgFields {
  None,    // no other field
  Offset,  // field + arg
  Field,   // arg itself
  Run,     // the arg fields from this one on: field to field + arg - 1
};

// An action and the fields it reads: an action that reads other fields is declared
// beside its function, with what its arg names; a function alone reads no other field.
struct RuleAction {
  constexpr RuleAction() = default;
  constexpr RuleAction(RuleFunction function, ArgFields fields = ArgFields::None)
      : apply(function), reads(fields) {}
  RuleFunction apply = nullptr;
  ArgFields reads = ArgFields::None;
};

struct FieldRule {
  RuleAction action;
  bool onlyIfText = false;  // an empty text is left alone
  int arg = 0;              // meaning given by the action (another field, a keyword, ...)
  const char* word = nullptr;
  const CodeTable* table = nullptr;
};

struct FieldRuleRow {
  std::span<const int> offsets;  // beneficiary-block offsets, 1 to 37
  std::span<const int> fields;   // single field numbers
  FieldRule rule;
};

// The dispatch table of one converter, built once from its rows; immutable afterwards.
class FieldRuleTable {
 public:
  explicit FieldRuleTable(std::initializer_list<std::span<const FieldRuleRow>> rowSets);
  // Applies the field's rule to text (null: only answers). True when the field has a rule.
  bool Apply(int field, char* text) const;
  // Adds the other fields that the field's rule reads (XferProg::AddHookReads).
  void AddReads(int field, FieldSet& reads) const;

 private:
  std::vector<FieldRule> byField_;
};

// The rows both converters share (same fields, same effect).
std::span<const FieldRuleRow> SharedFieldRules();

// Field sets that both packages deliver but code each in their own way: every converter
// gives them a row of its own.
inline constexpr int kKindCodeFields[] = {562, 666, 770};
inline constexpr int kScaledShareFields[] = {645,  648,  651,  654,  749,  752,  755,  758,
                                             853,  856,  859,  862,  1206, 1210, 1214, 1218,
                                             1263, 1267, 1271, 1275, 1320, 1324, 1328, 1332};
inline constexpr int kFarmCodeFields[] = {939};
inline constexpr int kShareClassFields[] = {1342, 1347, 1352, 1357, 1362};
inline constexpr int kFlag1369Fields[] = {1369};
inline constexpr int kCode1399Fields[] = {1399};
inline constexpr int kCode1400Fields[] = {1400};
inline constexpr int kCode1404Fields[] = {1404};
// Name fields followed by the field of their suffix.
inline constexpr int kNameSuffixFields[] = {1421, 1424};

// The share class code of a text that names none of the package's classes.
inline constexpr char kOtherShareClass[] = "6";

// A word of the source and the code text it stands for.
struct WordCode {
  const char* word;
  const char* code;
};
using WordMatch = bool (*)(const char* text, const char* word);
// The code of the first entry whose word the text matches, else `otherwise`.
const char* CodeOfWord(const char* text, std::span<const WordCode> words, WordMatch matches,
                       const char* otherwise);

// The text read with strtod and narrowed to single precision (infinite beyond its range).
double SinglePrecisionValue(const char* text);

// Actions that a converter also uses in rows of its own.
void WriteNumber(char* text, long long value);
// The value written with four decimal places, the form of every converted percentage.
void WriteFourPlaces(char* text, double value);
// The text read as a percentage, through single precision, written as a fraction.
void PercentToFraction(char* text, const RuleCall& call);
// The decimal of the row's code table applied to n.
void CodeOfValue(char* text, const RuleCall& call);
// "1" when the text is exactly the row's word, otherwise "2".
void WordFlag(char* text, const RuleCall& call);

}  // namespace kx

#endif
