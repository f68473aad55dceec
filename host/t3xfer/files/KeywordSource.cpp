// Parsing of the keyword source table, and building a keyword file from it.
#include "files/KeywordSource.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <vector>

#include "kxwkw/SysFileOut.h"

namespace t3xfer {
namespace {

// The five numeric columns, in table order, with their ranges.
struct NumericColumn {
  const char* name;
  long min;
  long max;
};
constexpr NumericColumn kColumns[] = {
    {"keyword", -32768, 32767},
    {"group", -32768, 32767},
    {"value_type", -32768, 32767},
    {"data_type", -32768, 32767},
    {"class", 0, 255},
};
// The display name is left out of this count because it is optional and unchecked. ParseLine fills
// the record by index, so the order of kColumns must match its assignments.
constexpr size_t kNumericColumns = std::size(kColumns);
// Section 1 stores its count in a uint16, so 65535 records fit: one fewer than the 65536 keywords
// a signed 16-bit column allows.
constexpr size_t kMaxRecords = std::numeric_limits<uint16_t>::max();

// Cuts at the first five tabs at most, so "1\t0\t1\t0\t0\tA\tB" gives six parts, the last being
// "A\tB". A line with fewer tabs gives fewer parts, which ParseLine reports as a missing column.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() < kNumericColumns) {
    size_t tab = line.find('\t', start);
    if (tab == std::string::npos) break;
    parts.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  parts.push_back(line.substr(start));  // the last column: the name, tabs and blanks kept
  return parts;
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Reads one numeric column; false with *error set.
bool ParseColumn(const std::string& raw, const NumericColumn& column, long* value,
                 std::string* error) {
  std::string text = Trimmed(raw);
  const char* end = text.data() + text.size();
  // from_chars skips no leading blanks, hence the trimming, and stops at the first character it
  // cannot use: for "7x" ptr stays on the x and the next check refuses it.
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  if (text.empty() || ptr != end || ec == std::errc::invalid_argument) {
    *error = std::string(column.name) + " \"" + text + "\" is not a whole number";
    return false;
  }
  // A number too big for long still has all its digits consumed, so it passes the check above and
  // is reported here as out of range. Its *value was not set, so ec is tested before the bounds.
  if (ec == std::errc::result_out_of_range || *value < column.min || *value > column.max) {
    *error = std::string(column.name) + " " + text + " is out of range (" +
             std::to_string(column.min) + " to " + std::to_string(column.max) + ")";
    return false;
  }
  return true;
}

// Parses one data line into a record and its name.
bool ParseLine(const std::string& line, KeywordRecord* rec, std::string* name, std::string* error) {
  std::vector<std::string> parts = SplitTabs(line);
  long values[kNumericColumns] = {};
  for (size_t i = 0; i < kNumericColumns; ++i) {
    // A column holding only blanks counts as missing. The length test comes first because parts
    // may be shorter than the five columns.
    if (i >= parts.size() || Trimmed(parts[i]).empty()) {
      *error = std::string("missing column ") + kColumns[i].name;
      return false;
    }
    if (!ParseColumn(parts[i], kColumns[i], &values[i], error)) return false;
  }
  // ParseColumn has held each value to its column's range, so these narrowing casts lose nothing.
  rec->keyword = static_cast<int16_t>(values[0]);
  rec->group = static_cast<int16_t>(values[1]);
  rec->valueType = static_cast<int16_t>(values[2]);
  rec->dataType = static_cast<int16_t>(values[3]);
  rec->cls = static_cast<uint8_t>(values[4]);
  *name = parts.size() > kNumericColumns ? parts[kNumericColumns] : "";
  return true;
}

}  // namespace

// The file is emptied first. On false it may still hold the records read before the bad line,
// unsorted, so use it only on true.
bool ParseKeywordSource(std::istream& in, KeywordFile* file, std::string* error) {
  *file = KeywordFile{};
  std::map<int, int> lineOf;  // keyword -> the line that defined it
  std::string line;
  // Blank and comment lines are counted too, so the number in an error is the line's place in the
  // text.
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    KeywordRecord rec;
    std::string name, why;
    if (!ParseLine(line, &rec, &name, &why)) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    // emplace leaves an existing entry alone, so on a repeat earlier->second is the line that
    // first defined the keyword.
    auto [earlier, fresh] = lineOf.emplace(rec.keyword, number);
    if (!fresh) {
      *error = "line " + std::to_string(number) + ": keyword " + std::to_string(rec.keyword) +
               " repeats line " + std::to_string(earlier->second);
      return false;
    }
    if (file->records.size() == kMaxRecords) {
      *error = "line " + std::to_string(number) + ": more than " + std::to_string(kMaxRecords) +
               " keywords";
      return false;
    }
    file->records.push_back(rec);
    if (!name.empty()) file->names[rec.keyword] = name;
  }
  // The comparison is signed, so -2 comes before 5. Repeats were refused above, so there are no
  // ties whose order could vary.
  std::sort(file->records.begin(),
            file->records.end(),
            [](const KeywordRecord& a, const KeywordRecord& b) { return a.keyword < b.keyword; });
  return true;
}

bool LooksLikeKeywordSource(std::istream& in) {
  std::string line;
  for (bool first = true; std::getline(in, line); first = false) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first && line.rfind('#', 0) == 0 && line.find('\t') != std::string::npos) return true;
    if (line.empty() || line[0] == '#') continue;
    KeywordRecord rec;
    std::string name, why;
    // The first data line settles the answer, and a value out of range makes it no just as text
    // does.
    return ParseLine(line, &rec, &name, &why);
  }
  return false;
}

bool BuildKeywordFile(const std::string& source, const std::string& out, std::string* error) {
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    *error = "cannot open keyword table \"" + source + "\": " + std::strerror(errno);
    return false;
  }
  KeywordFile file;
  std::string why;
  // The table is parsed to its end before a writer exists, so a bad last line cannot leave a
  // partly written output.
  if (!ParseKeywordSource(in, &file, &why)) {
    *error = source + ": " + why;
    return false;
  }
  SysFileOut writer;
  writer.AddSection(kxwhost::kKeywordSectionFile,
                    kxwhost::kKeywordRecordSection,
                    kxwhost::KeywordSectionBytes(file.records));
  // Without names section 2 is left out altogether, which ReadKeywordFile accepts as a file with
  // no display names.
  if (!file.names.empty())
    writer.AddSection(
        kxwhost::kKeywordSectionFile, kxwhost::kKeywordNameSection, EncodeNames(file.names));
  if (!writer.Write(out, &why)) {
    *error = "cannot write keyword file \"" + out + "\": " + why;
    return false;
  }
  return true;
}

}  // namespace t3xfer
