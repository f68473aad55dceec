// Fields of the fixed client record, driven by one table of offsets and kinds.
#include "records/FixedRecord.h"

#include <ctime>

#include "kxwhost/Formats.h"
#include "texts/JsonWriter.h"

namespace t3xfer {
namespace {

namespace FixedRec = kxwhost::FixedRec;
using kxwhost::GetLE16;
using kxwhost::GetLE32;

// How a field's bytes are read and shown: Byte gives a number, Char a character, Name a text of
// fixed width, Time seconds since 1970 in UTC.
enum class Kind { Int32, UInt16, Byte, Char, Name, Time };

struct FixedField {
  const char* name;
  int offset;
  Kind kind;
};

// Every field the fixed record defines, in offset order.
constexpr FixedField kFields[] = {
    {"account", FixedRec::kAccount, Kind::Int32},
    {"name", FixedRec::kName, Kind::Name},
    {"month_day", FixedRec::kMonthDay, Kind::Int32},
    {"word_72", FixedRec::kZero72, Kind::Int32},
    {"stamp", FixedRec::kStamp, Kind::Int32},
    {"record_tag", FixedRec::kTag, Kind::UInt16},
    {"byte_93", FixedRec::kByte93, Kind::Byte},
    {"code", FixedRec::kCode, Kind::Char},
    {"byte_108", FixedRec::kByte108, Kind::Char},
    {"word_112", FixedRec::kZero112, Kind::Int32},
    {"stored_at", FixedRec::kStoredAt, Kind::Time},
    {"word_120", FixedRec::kOne120, Kind::Int32},
    {"byte_132", FixedRec::kByte132, Kind::Byte},
};

// Keeps the raw number beside the date: 86400 gives "1970-01-02 00:00:00 UTC (86400)". If the
// conversion fails, buf stays empty and the number is still shown.
std::string TimeText(int32_t seconds) {
  std::time_t t = seconds;
  std::tm utc{};
  char buf[40] = "";
  if (gmtime_r(&t, &utc) != nullptr) std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return std::string(buf) + " (" + std::to_string(seconds) + ")";
}

// Reads at the field's offset without a length check, so the caller must supply the whole record.
// A plain number is also valid JSON, so those kinds use one string for both forms.
FixedFieldValue Decode(const FixedField& f, const unsigned char* record) {
  const unsigned char* p = record + f.offset;
  switch (f.kind) {
    case Kind::Int32: {
      std::string n = std::to_string(GetLE32(p));
      return {f.name, n, n};
    }
    case Kind::UInt16: {
      std::string n = std::to_string(GetLE16(p));
      return {f.name, n, n};
    }
    case Kind::Byte: {
      std::string n = std::to_string(*p);
      return {f.name, n, n};
    }
    case Kind::Char: {
      // A byte outside printable ASCII is shown as a backslash and its decimal value, so 7 gives
      // \7. The JSON form is made from the byte itself, not from this escape.
      std::string c = *p >= 0x20 && *p < 0x7F ? std::string(1, static_cast<char>(*p))
                                              : "\\" + std::to_string(*p);
      return {f.name, c, JsonWriter().HostText(std::string(1, static_cast<char>(*p))).Take()};
    }
    case Kind::Name: {
      std::string name = TrimmedField(p, FixedRec::kNameWidth);
      return {f.name, name, JsonWriter().HostText(name).Take()};
    }
    case Kind::Time: return {f.name, TimeText(GetLE32(p)), std::to_string(GetLE32(p))};
  }
  return {f.name, "", "null"};
}

}  // namespace

// The NUL cut comes first, so blanks before the NUL are trimmed too: "AB", two blanks, a NUL and
// "XY" give "AB". Without a NUL the full width is used, and a field of blanks gives an empty text.
std::string TrimmedField(const unsigned char* field, size_t width) {
  std::string text(reinterpret_cast<const char*>(field), width);
  text = text.substr(0, text.find('\0'));
  size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? "" : text.substr(0, last + 1);
}

std::string FixedRecordName(const unsigned char* record) {
  return TrimmedField(record + FixedRec::kName, FixedRec::kNameWidth);
}

std::vector<FixedFieldValue> DecodeFixedRecord(const unsigned char* record) {
  std::vector<FixedFieldValue> values;
  for (const FixedField& f : kFields) values.push_back(Decode(f, record));
  return values;
}

}  // namespace t3xfer
