// Client numbering, the check-point file and the fixed client record.
#include "storage/AccountTable.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "base/Diagnostics.h"
#include "base/NoCase.h"
#include "base/Numbers.h"

namespace kx {

namespace {

constexpr int kCheckPointLine = 100;  // 99 characters and the terminator
constexpr size_t kCheckPointTextMax = 10;

// Reads one line of at most 99 characters into line; the rest of a longer line is
// skipped. False at the end of the file.
bool ReadLine(std::FILE* file, char* line /* OUT: kCheckPointLine bytes */) {
  if (!std::fgets(line, kCheckPointLine, file)) return false;
  const size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') {
    line[length - 1] = '\0';
    return true;
  }
  int c = 0;
  while ((c = std::fgetc(file)) != EOF && c != '\n') {
  }
  return true;
}

// Reads a decimal number after optional blanks, saturated to int32; false without digits.
bool ReadNumber(const char** cursor, int32_t* value /* OUT */) {
  char* end = nullptr;
  const long long number = std::strtoll(*cursor, &end, 10);
  if (end == *cursor) return false;
  *value = SaturateToInt32(static_cast<int64_t>(number));
  *cursor = end;
  return true;
}

// Reads the next word after blanks, cut to max characters; false when there is none.
bool ReadWord(const char* cursor, size_t max, std::string* word /* OUT */) {
  while (*cursor && std::isspace(static_cast<unsigned char>(*cursor))) ++cursor;
  size_t length = 0;
  while (cursor[length] && !std::isspace(static_cast<unsigned char>(cursor[length]))) ++length;
  if (length == 0) return false;
  word->assign(cursor, length < max ? length : max);
  return true;
}

}  // namespace

int32_t ClockSeconds() { return SaturateToInt32(static_cast<int64_t>(std::time(nullptr))); }

AccountTable::AccountTable(unsigned char* clientRecord, long firstAccount,
                           const std::string& checkPointPath, Clock clock)
    : record_(clientRecord), clock_(clock ? std::move(clock) : Clock(ClockSeconds)) {
  const int32_t first = SaturateToInt32(static_cast<int64_t>(firstAccount));
  if (first > nextAccount_) nextAccount_ = first;
  entries_.Add("", 0, 0);
  if (!checkPointPath.empty()) ReadCheckPoint(checkPointPath);
}

// Seeds the entries from the check-point file: one "account stamp text" a line; other
// lines are skipped.
void AccountTable::ReadCheckPoint(const std::string& path) {
  // Binary mode: the same bytes on every platform (a Windows text mode would end the
  // file at a Ctrl-Z); CR LF line ends read as blanks.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return;
  char line[kCheckPointLine];
  int read = 0;
  while (ReadLine(file, line)) {
    int32_t account = 0;
    int32_t stamp = 0;
    std::string text;
    const char* cursor = line;
    if (ReadNumber(&cursor, &account) && ReadNumber(&cursor, &stamp) &&
        ReadWord(cursor, kCheckPointTextMax, &text)) {
      entries_.Add(text.c_str(), account, stamp);
      ++read;
    }
  }
  std::fclose(file);
  Diagnostic("Read %d account numbers from old check point file\n", read);
}

bool AccountTable::InitFixedRec() {
  if (!record_) {
    Diagnostic("m_pM_rec NULL in InitFixedRec\n");
    return false;
  }
  NewStamp();
  FixedRecord(record_).Reset();
  return true;
}

int32_t AccountTable::NewStamp() {
  const int32_t following = SaturateToInt32(static_cast<int64_t>(lastStamp_) + 1);
  const int32_t now = Now();
  lastStamp_ = now > following ? now : following;
  currentStamp_ = lastStamp_;
  return currentStamp_;
}

int32_t AccountTable::CurrentStamp() const { return currentStamp_; }

int32_t AccountTable::Now() const { return clock_(); }

int32_t AccountTable::NextAccountNumber() {
  const int32_t account = nextAccount_;
  nextAccount_ = SaturateToInt32(static_cast<int64_t>(nextAccount_) + 1);
  return account;
}

bool AccountTable::Lookup(const char* text, int32_t* account, int32_t* stamp) const {
  const char* wanted = text ? text : "";
  *account = 0;
  *stamp = 0;
  return entries_.Find(wanted, account, stamp) && *account != 0;
}

void AccountTable::Append(const char* text, int32_t account, int32_t stamp) {
  entries_.Add(text ? text : "", account, stamp);
}

}  // namespace kx
