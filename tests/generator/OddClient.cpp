// Odd clients: what a faulty extraction utility or a damaged file holds.
#include <string>
#include <vector>

#include "ClientParts.h"
#include "Vocabulary.h"
#include "extract/ClientFields.h"

using namespace kx;

namespace kxgen::detail {
namespace {

// Odd clients: a typical trust with one damage each, the damages in rotation (odd client
// k of a file gets damage k mod Count).
enum class Odd {
  EmptyName,         // trust name (1031) empty
  NoAccount,         // source account (1028) empty
  MaskedYearDash,    // year end "DD-MM-2023": cleaned to nothing, year 0
  MaskedYearBlank,   // year end "____/2023": likewise
  YearZero,          // year end in year 0
  LongLines,         // lines of 250 to 1200 characters
  Accented,          // Windows-1252 accented letters in names, cities and provinces
  DuplicateAccount,  // the source account of an earlier client of the file
  LineEnds,          // CR LF, LF CR, CR NUL and LF mixed in one block; a lone CR in the name
  BlankBlock,        // every line of the block empty
  OddAmounts,        // amounts such as "1e300", "-", "(12.50)", "99999999999.99"
  Masks,             // texts that cleaning empties or changes: masks, markup, NIL, Ctrl-Z, NUL
  BadCodes,          // unknown provinces and codes, dates in other layouts
  Count
};
constexpr int kOddFlavours = static_cast<int>(Odd::Count);

std::string LongText(Rng& rng, size_t length) {
  std::string text;
  while (text.size() < length) {
    if (!text.empty()) text += ' ';
    text += rng.Pick(kSurnames);
  }
  return text;
}

}  // namespace

void OddClient(Block& c, Rng& rng, int index, int oddNumber) {
  Trust(c, rng, index, false);
  const Odd flavour = static_cast<Odd>(oddNumber % kOddFlavours);
  switch (flavour) {
    case Odd::EmptyName: c.Set(kClientNameField, ""); break;
    case Odd::NoAccount: c.Set(kClientSourceAccountField, ""); break;
    case Odd::MaskedYearDash: c.Set(kClientYearEndField, "DD-MM-2023"); break;
    case Odd::MaskedYearBlank: c.Set(kClientYearEndField, "____/2023"); break;
    case Odd::YearZero:
      c.Set(kClientYearEndField, rng.Percent(50) ? "31-12-0000" : "00-00-0");
      break;
    case Odd::LongLines:
      c.Set(kClientNameField, LongText(rng, 300 + static_cast<size_t>(rng.Below(200))));
      c.Set(1421, LongText(rng, 320));
      c.Set(Ben(0, kCity), LongText(rng, 250));
      c.Set(1373, std::string(1200, 'x'));
      break;
    case Odd::Accented: {
      const char* const names[] = {"Fiducie \xC9milie B\xE9langer",
                                   "Fran\xE7ois C\xF4t\xE9",
                                   "M\xFCller\x92s Trust",
                                   "Ren\xE9\x96Tr\xE8s \xC0 la fa\xE7on"};
      c.Set(kClientNameField, rng.Pick(names));
      c.Set(1408, "Trois-Rivi\xE8res");
      c.Set(1413, "Qu\351bec");
      c.Set(Ben(0, kFirst), "\xC9lodie");
      c.Set(Ben(0, kProvince), "QU\311BEC");
      break;
    }
    case Odd::DuplicateAccount:
      if (index > 0) c.Set(kClientSourceAccountField, SourceAccount(rng.Below(index)));
      break;
    case Odd::LineEnds: {
      // CR LF on most lines, with LF CR, CR NUL and plain LF between; a lone CR inside a
      // name. An empty line after a plain LF never ends with a CR: the LF would take that
      // CR as its own (LF CR) and the lines would shift.
      const std::string ends[] = {"\r\n", "\r\n", "\r\n", "\n\r", std::string("\r\0", 2), "\n"};
      std::vector<std::string>& e = c.ends();
      e.assign(c.lines().size() + 2, "\r\n");
      for (size_t k = 1; k + 1 < e.size(); ++k) {
        e[k] = rng.Pick(ends);
        if (e[k - 1] == "\n" && c.lines()[k - 1].empty() && e[k][0] == '\r') e[k] = "\n\r";
      }
      c.Set(kClientNameField, c.Get(kClientNameField) + "\r(" + std::to_string(index) + ")");
      break;
    }
    case Odd::BlankBlock:
      for (std::string& line : c.lines()) line.clear();
      break;
    case Odd::OddAmounts: {
      const char* const amounts[] = {"1e300",
                                     "-",
                                     "1,234.56",
                                     "$45.00",
                                     "(12.50)",
                                     "99999999999.99",
                                     "-0",
                                     "12.345",
                                     " 7 ",
                                     "NaN",
                                     "inf",
                                     "--5",
                                     "0x1F",
                                     "1 000,50"};
      const int fields[] = {
          1106, 1105, 1104, 933, 932, 926, 927, 1039, 1038, 637, 639, 1005, 1176, 565};
      for (int field : fields) c.Set(field, rng.Pick(amounts));
      break;
    }
    case Odd::Masks: {
      c.Set(1398, "###-###-###");
      c.Set(1368, "DD/MM/YYYY");
      c.Set(1423, "(   )   -");
      c.Set(1412, "NIL");
      c.Set(1422, "_");
      c.Set(1373, "<@b/@>Family<@/b/@> trust\t");
      c.Set(1415, "   c/o Someone   ");
      c.Set(Ben(0, kSin), "?\?\?-?\?\?-?\?\?");
      c.Set(Ben(0, kPostal), ".");
      c.Set(Ben(0, kStreet), std::string("12 Main St\x1A") + " rear");
      c.Set(Ben(0, kLast), std::string("Nul\0led", 7));
      break;
    }
    case Odd::BadCodes:
      c.Set(1397, "Atlantis");
      c.Set(1413, "XX");
      c.Set(kClientYearEndField, rng.Percent(50) ? "31-12-24" : "2024/12/31");
      c.Set(1399, "77");
      c.Set(1400, "abc");
      c.Set(1404, "t3m");
      c.Set(1442, "Ms");
      c.Set(1398, "12345678");
      c.Set(Ben(0, kKind), "9");
      c.Set(Ben(0, kProvince), "NON-RESIDENT");
      c.Set(1342, "Common");
      c.Set(1368, "6/30/2022");
      break;
    case Odd::Count: break;
  }
}

}  // namespace kxgen::detail
