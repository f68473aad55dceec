// Option parsing shared by the t3xfer commands.
#include "cli/Args.h"

#include <charconv>

namespace t3xfer {

// An option not given and a flag that was given both yield an empty string; Has tells them apart.
std::string ParsedArgs::Value(const std::string& option) const {
  auto found = values.find(option);
  return found != values.end() ? found->second : std::string();
}

namespace {

// The pointer returned points into options, so it holds only as long as that vector is alive and
// unchanged.
const OptionSpec* Find(const std::vector<OptionSpec>& options, const std::string& name) {
  for (const OptionSpec& o : options) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

}  // namespace

bool ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
               ParsedArgs* out, std::string* error) {
  *out = ParsedArgs{};
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument count as positional, as does everything after "--".
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      out->positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Parsing goes on after a help option, so a later unknown option still makes the call fail.
    if (IsHelpOption(arg)) {
      out->help = true;
      continue;
    }
    // Only the first '=' splits: "--a=b=c" gives the name "--a" and the value "b=c". Without one,
    // substr takes the whole argument.
    size_t equals = arg.find('=');
    std::string name = arg.substr(0, equals);
    const OptionSpec* spec = Find(options, name);
    if (spec == nullptr) {
      *error = "unknown option " + name;
      return false;
    }
    if (!spec->TakesValue()) {
      if (equals != std::string::npos) {
        *error = "option " + name + " takes no value";
        return false;
      }
      out->values[name] = "";
      continue;
    }
    if (equals != std::string::npos) {
      // An option given twice keeps its last value, and "--name=" counts as given with an empty
      // one.
      out->values[name] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, so "--year -5" reads "-5" as the value;
      // advancing i keeps it from being parsed again.
      out->values[name] = args[++i];
    } else {
      *error = "option " + name + " needs a value";
      return false;
    }
  }
  return true;
}

bool IsHelpOption(const std::string& arg) { return arg == "--help" || arg == "-h"; }

std::optional<long long> ParseWholeNumber(const std::string& text, long long min, long long max) {
  long long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars accepts neither leading spaces nor a plus sign and reports overflow through ec; ptr
  // short of end means trailing text, as in "12x".
  if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max)
    return std::nullopt;
  return value;
}

bool ReadNumberOption(const ParsedArgs& args, const NumberOption& option, long long fallback,
                      long long* value, std::string* error) {
  // The fallback is stored as it is, without a check against the option's range.
  if (!args.Has(option.name)) return *value = fallback, true;
  const std::string given = args.Value(option.name);
  const std::optional<long long> read = ParseWholeNumber(given, option.min, option.max);
  if (!read) {
    *error = std::string(option.name) + " needs a whole number from " + std::to_string(option.min) +
             " to " + std::to_string(option.max) + ", not \"" + given + "\"";
    return false;
  }
  *value = *read;
  return true;
}

}  // namespace t3xfer
