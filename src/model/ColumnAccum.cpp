#include "model/ColumnAccum.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/DecimalText.h"
#include "base/Diagnostics.h"
#include "base/Numbers.h"
#include "kxwhost/Formats.h"
#include "model/ImageBuilder.h"
#include "model/KeyWordTable.h"
#include "model/NameTable.h"

namespace kx {

namespace {

// The image's items and their framing keywords.
namespace ImageItem = kxwhost::ImageItem;

// A Column of this group is left out when its header reads this number or more.
constexpr int32_t kLimitedGroup = 30062;
constexpr long kLimitedGroupMaxHeader = 5;

constexpr size_t kShownTextMax = 60;
constexpr int kHeaderTextMax = 77;
constexpr double kRealShownLimit = 100000000.0;
constexpr int kNumberFormatSize = 16;

// Initial size and growth step of one Column's bytes.
constexpr int kColumnAccumSize = 100;
constexpr int kColumnAccumGrowth = 100;

constexpr const char* kInvalidKeywordMessage = "Invalid cf id %d \n\r";
constexpr const char* kWrongGroupMessage = "Cf kw %d does not belong in group %d \n\r";
constexpr const char* kAmountMark = "^";
// Separates text 1 from text 2 in an item.
constexpr char kTextSeparator = ' ';

enum class Shown { Text, CodeWithName, Amount, Real, Number, Nothing };

// How a value or data type shows its word.
Shown ShownAs(int type) {
  switch (type) {
    case 1:
    case 8:
    case 9:
    case 10:
    case 11: return Shown::Text;
    case 2: return Shown::CodeWithName;
    case 4: return Shown::Amount;
    case 5:
    case 6: return Shown::Real;
    case 7:
    case 13: return Shown::Number;
    default: return Shown::Nothing;
  }
}

// The item keyword: the low 16 bits of the keyword, little-endian.
void WriteKeyword(unsigned char* out, int32_t keyword) {
  kxwhost::PutLE16(out, 0, static_cast<uint16_t>(keyword));
}

// The first 60 characters of a pooled text; a word holding a number shows nothing.
void ShowText(const TextOrData& word, char* out) {
  out[0] = '\0';
  if (!word.IsText()) return;
  size_t length = std::strlen(word.text);
  if (length > kShownTextMax) length = kShownTextMax;
  std::memcpy(out, word.text, length);
  out[length] = '\0';
}

// A word holding a text shows as the number 0.
int32_t NumberOf(const TextOrData& word) { return word.IsText() ? 0 : word.data; }

// A whole number in decimal.
void ShowNumber(int32_t number, char* out) { WriteDecimal(out, number); }

// Single-precision bits shown with the format NumberFormatFor builds; empty from 1e8 up.
void ShowReal(int32_t bits, char* out) {
  out[0] = '\0';
  float real = 0;
  std::memcpy(&real, &bits, sizeof real);
  double value = real;
  if (!(std::fabs(value) < kRealShownLimit)) return;
  char format[kNumberFormatSize] = {};
  NumberFormatFor(format, value);
  std::snprintf(out, ColumnAccum::kTextSize, format, value);
}

// Cents as a decimal amount followed by the amount mark.
void ShowAmount(int32_t cents, char* out) {
  CentsToText(cents, out);
  std::strcat(out, kAmountMark);
}

// A keyword diagnostic through PrintError; formats take one or two numbers.
void PrintKeywordError(const char* format, int a, int b) {
  char message[ColumnAccum::kTextSize];
  std::snprintf(message, sizeof message, format, a, b);
  PrintError(message);
}

// The decimal number at the start of a text, with its fraction; a text that does not
// begin with one (empty, a word such as "Nancy" or "inf", or hexadecimal "0x1F") reads
// as 0, as a decimal reading that stops at the first foreign character gives.
double LeadingNumber(const char* text) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '+' || *p == '-') ++p;
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  if (!digit(p[0]) && !(p[0] == '.' && digit(p[1]))) return 0.0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return 0.0;
  return std::strtod(text, nullptr);
}

// An empty header, or one that begins with '0' and reads as zero ("0", "0.00^"), holds
// nothing worth a Column; "0.50^" is a value and keeps its Column.
bool HeaderReadsAsZero(const char* header) {
  return header[0] == '\0' || (header[0] == '0' && LeadingNumber(header) == 0.0);
}

}  // namespace

bool AppendItem(ByteAccum& accum, int32_t keyword, const char* text) {
  unsigned char keywordBytes[ImageItem::kKeywordSize];
  WriteKeyword(keywordBytes, keyword);
  if (text == nullptr) text = "";
  return accum.AddData(keywordBytes, ImageItem::kKeywordSize) &&
         accum.AddData(text, static_cast<int>(std::strlen(text)) + 1);
}

ColumnAccum::ColumnAccum(TableMgr& table, KeyWordTable& keywords)
    : ByteAccum(kColumnAccumSize, kColumnAccumGrowth), table_(table), keywords_(keywords) {}

bool ColumnAccum::WriteColumn(Column& column, bool nested) {
  for (int32_t keyword = column.NextCellKeyword(0); keyword != 0;
       keyword = column.NextCellKeyword(keyword)) {
    int32_t value = 0;
    TextOrData word;
    Column* sub = nullptr;
    for (bool more = column.GetCell(keyword, &value, &word, &sub); more;
         more = column.GetNextSame(keyword, &value, &word, &sub)) {
      if (!WriteCell(column, keyword, sub, value, word, nested)) return false;
    }
  }
  return true;
}

bool ColumnAccum::WriteCell(Column& column, int32_t keyword, Column* sub, int32_t value,
                            TextOrData word, bool nested) {
  int32_t jkey = 0;
  int32_t jvalue = 0;
  TextOrData jword;
  column.NextJCell(0, &jkey, &jvalue, &jword);
  char text1[kTextSize];
  char text2[kTextSize];
  if (FormatCell(keyword, value, word, jkey, text1, text2)) return true;
  if (!AddItem(keyword, text1, text2, nested)) return false;

  // The Cell's own number is read only when alternative values are compared with it.
  const double own = jkey != 0 ? LeadingNumber(text1) : 0.0;
  for (bool more = jkey != 0; more; more = column.NextJCell(jkey, &jkey, &jvalue, &jword)) {
    char alt1[kTextSize];
    char alt2[kTextSize];
    FormatCell(keyword, jvalue, jword, 1, alt1, alt2);
    if (LeadingNumber(alt1) != own &&
        !AddItem(ImageItem::kAlternativeBase + jkey, alt1, nullptr, nested))
      return false;
  }

  // A linked sub-Column is written even when the Cell has alternative values, so that
  // nothing it holds is lost.
  if (sub != nullptr) {
    char group[kTextSize];
    ShowNumber(group_, group);
    if (!AddItem(ImageItem::kSubColumnBegin, group, nullptr, false)) return false;
    int32_t saved = group_;
    group_ = -1;
    const bool written = WriteColumn(*sub, true);
    group_ = saved;
    if (!written || !AddItem(ImageItem::kSubColumnEnd, nullptr, nullptr, false)) return false;
  }
  return true;
}

bool ColumnAccum::FormatCell(int32_t keyword, int32_t value, TextOrData word, int32_t hasJCells,
                             char* text1, char* text2) {
  text1[0] = '\0';
  text2[0] = '\0';
  KeyWordRec rec;
  if (!keywords_.Get(keyword, &rec)) {
    PrintKeywordError(kInvalidKeywordMessage, keyword, 0);
    return false;
  }
  if (rec.group != group_) {
    if (group_ != -1) {
      PrintKeywordError(kWrongGroupMessage, keyword, rec.group);
      return false;
    }
    group_ = rec.group;
  }

  Shown valueShown = ShownAs(rec.valueType);
  switch (valueShown) {
    case Shown::Text: ShowText(word, text1); break;
    case Shown::CodeWithName: CodeWithNameText(table_, value, text1); break;
    case Shown::Amount:
      if (value == 0 && hasJCells == 0) return true;
      ShowAmount(value, text1);
      break;
    case Shown::Real: ShowReal(value, text1); break;
    case Shown::Number: ShowNumber(value, text1); break;
    case Shown::Nothing: break;
  }

  if (rec.dataType == 0) return false;
  switch (ShownAs(rec.dataType)) {
    case Shown::Text: ShowText(word, text2); break;
    case Shown::CodeWithName:
      CodeWithNameText(table_, valueShown == Shown::Text ? value : NumberOf(word), text2);
      break;
    case Shown::Number: ShowNumber(NumberOf(word), text2); break;
    default: break;
  }
  return false;
}

bool ColumnAccum::AddItem(int32_t keyword, const char* text1, const char* text2, bool nested) {
  if (text1 == nullptr) text1 = "";
  if (text2 == nullptr) text2 = "";
  if (keyword == group_ && !nested) {
    SetHeader(keyword, text1, text2);
    return true;
  }
  if (text2[0] == '\0') return AppendItem(*this, keyword, text1);
  unsigned char keywordBytes[ImageItem::kKeywordSize];
  WriteKeyword(keywordBytes, keyword);
  return AddData(keywordBytes, ImageItem::kKeywordSize) &&
         AddData(text1, static_cast<int>(std::strlen(text1))) && AddData(&kTextSeparator, 1) &&
         AddData(text2, static_cast<int>(std::strlen(text2)) + 1);
}

void ColumnAccum::SetHeader(int32_t keyword, const char* text1, const char* text2) {
  std::memset(header_, 0, sizeof header_);
  WriteKeyword(header_, keyword);
  int position = ImageItem::kKeywordSize;
  int length1 = static_cast<int>(std::strlen(text1));
  if (length1 > kHeaderTextMax) length1 = kHeaderTextMax;
  std::memcpy(header_ + position, text1, static_cast<size_t>(length1));
  position += length1;
  // A blank and at least one character of text 2 must fit before the NUL.
  int room = kHeaderSize - 1 - (position + 1);
  int length2 = static_cast<int>(std::strlen(text2));
  if (length2 > 0 && room > 0) {
    if (length2 > room) length2 = room;
    header_[position++] = static_cast<unsigned char>(kTextSeparator);
    std::memcpy(header_ + position, text2, static_cast<size_t>(length2));
    position += length2;
  }
  header_[position++] = '\0';
  headerUsed_ = position;
}

const char* ColumnAccum::HeaderText() const {
  return headerUsed_ > ImageItem::kKeywordSize
             ? reinterpret_cast<const char*>(header_ + ImageItem::kKeywordSize)
             : "";
}

bool ColumnAccum::FlushColumn(TableAccum& image) {
  if (group_ > 0) {
    const char* header = HeaderText();
    if (Count() == 0 && HeaderReadsAsZero(header)) return true;
    if (group_ == kLimitedGroup && std::strtol(header, nullptr, 10) >= kLimitedGroupMaxHeader)
      return true;
    char group[kTextSize];
    ShowNumber(group_, group);
    if (!AppendItem(image, ImageItem::kColumnBegin, group)) return false;
  }
  if (headerUsed_ > 0 && !image.AddData(header_, headerUsed_)) return false;
  if (Count() > 0 && !image.AddData(Data(), Count())) return false;
  if (group_ > 0 && !AppendItem(image, ImageItem::kColumnEnd, "")) return false;
  return true;
}

}  // namespace kx
