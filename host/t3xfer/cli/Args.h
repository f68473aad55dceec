// Command-line parsing for t3xfer: each command declares its options (with or without a
// value, each with its help line) and its positional arguments; the parser gives the
// values or a usage error text. "--name=value" and "--name value" are both accepted; "--" ends
// options.
#ifndef T3XFER_ARGS_H
#define T3XFER_ARGS_H

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace t3xfer {

// How an option shows in a command's synopsis.
enum class Presence {
  Optional,   // "[--year Y]"
  Required,   // "--db DB"; the command refuses to run without it
  OrPrevious  // an optional alternative to the option before it: "[--quiet | --verbose]"
};

// One option of a command, declared once: the parser, the synopsis and the options part
// of the command's help are all made from it.
struct OptionSpec {
  const char* name;   // with its leading "--"
  const char* value;  // the value's name in the synopsis and help ("KWFILE"); null for a flag
  const char* help;  // its lines in the help, '\n' between them; null when the command's text tells
  Presence presence = Presence::Optional;

  bool TakesValue() const { return value != nullptr; }
};

struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // options given, flags with an empty value
  bool help = false;

  bool Has(const std::string& option) const { return values.count(option) != 0; }
  std::string Value(const std::string& option) const;
};

// Parses args against the options; false with *error set for an unknown option or a
// missing value.
bool ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
               ParsedArgs* out /* OUT */, std::string* error /* OUT */);

// True for "--help" and "-h".
bool IsHelpOption(const std::string& arg);

// A whole number in [min, max]; nothing for any other text.
std::optional<long long> ParseWholeNumber(const std::string& text, long long min, long long max);

// A whole-number option and the values it can mean.
struct NumberOption {
  const char* name;  // with its leading "--"
  long long min;
  long long max;
};

// The value of the option, or fallback when it is not given; false with *error set, naming
// what was given, for a value that is not a whole number in the option's range ("--year
// needs a whole number from 1900 to 2100, not \"-5\"").
bool ReadNumberOption(const ParsedArgs& args, const NumberOption& option, long long fallback,
                      long long* value /* OUT */, std::string* error /* OUT */);

}  // namespace t3xfer

#endif
