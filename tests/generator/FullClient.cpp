// The full client: a full trust whose every other line holds an amount, a count or a text;
// about one in four has long texts, which make its client image larger than the host
// record holds, yet small enough for the reader to read it as one block.
#include <string>
#include <vector>

#include "ClientParts.h"
#include "Vocabulary.h"

namespace kxgen::detail {
namespace {

// A text of about `length` characters (at most 80) that names its field.
std::string ItemText(Rng& rng, uint32_t field, int length) {
  std::string text = "Item " + std::to_string(field);
  while (static_cast<int>(text.size()) < length) text += std::string(" ") + rng.Pick(kSurnames);
  text.resize(static_cast<size_t>(length < 80 ? length : 80));
  while (text.back() == ' ') text.pop_back();
  return text;
}

// The reader keeps a block in a 64000-byte buffer (each line cut to 100 characters, with
// its terminator); a full client stays well inside it, so that it is read as one block.
constexpr size_t kBlockBudget = 62000;

void FitBlock(std::vector<std::string>& lines) {
  auto bytes = [&](size_t cap) {
    size_t total = 1;
    for (const std::string& line : lines) total += (line.size() < cap ? line.size() : cap) + 1;
    return total;
  };
  size_t cap = 80;
  while (cap > 8 && bytes(cap) > kBlockBudget) --cap;
  for (std::string& line : lines) {
    if (line.size() <= cap) continue;
    line.resize(cap);
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
}

// Names, places, streets and descriptions (texts of four or more letters and blanks, or
// with lower-case words among digits) grow to 72-80 characters; share classes and flags
// stay the words the converters compare, and province texts keep the beginning that names
// the province.
void GrowTexts(Block& c, Rng& rng) {
  std::vector<std::string>& lines = c.lines();
  for (size_t line = 0; line < lines.size(); ++line) {
    const uint32_t field = c.FieldAt(line);
    const bool shareClass = field >= 1342 && field <= 1362 && (field - 1342) % 5 == 0;
    std::string& text = lines[line];
    const bool street = text.find(' ') != std::string::npos &&
                        text.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos;
    const bool flag = text == "True" || text == "TRUE" || text == "true" || text == "False";
    if (shareClass || flag || text.size() < 4 ||
        (text.find_first_of("0123456789") != std::string::npos && !street)) {
      continue;
    }
    const int length = rng.Between(72, 80);
    while (static_cast<int>(text.size()) < length) text += std::string(" ") + rng.Pick(kStreets);
    text.resize(static_cast<size_t>(length));
    while (text.back() == ' ') text.pop_back();
  }
}

}  // namespace

void FullClient(Block& c, Rng& rng, int index) {
  Trust(c, rng, index, true);
  // Every other line holds an amount, a small count or a text. About one full client in
  // four has long texts, which makes its client image larger than the host record holds.
  const bool longTexts = rng.Percent(25);
  std::vector<std::string>& lines = c.lines();
  for (size_t line = 0; line < lines.size(); ++line) {
    if (!lines[line].empty()) continue;
    const int choice = rng.Below(4);
    if (longTexts && choice >= 2) {
      // An amount followed by words: read as the amount where a number is read, as a long
      // text where a text is.
      const std::string words = ItemText(rng, c.FieldAt(line), rng.Between(62, 70));
      lines[line] = Dollars(rng, 1, 99999) + " " + words;
    } else if (choice == (longTexts ? 0 : 1)) {
      lines[line] =
          ItemText(rng, c.FieldAt(line), longTexts ? rng.Between(72, 80) : rng.Between(6, 24));
    } else if (choice == 0) {
      lines[line] = std::to_string(rng.Between(1, 99));
    } else {
      lines[line] = Dollars(rng, 1, 99999);
    }
  }
  if (longTexts) GrowTexts(c, rng);
  FitBlock(lines);
}

}  // namespace kxgen::detail
