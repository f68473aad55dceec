// The JSON that t3xfer writes: the --json listings of clients, runs and show, and the JSON
// report. JsonWriter places the commas, colons and brackets and is the one place where
// strings are escaped. Texts come in two kinds: the host's text (names, diagnostics,
// image items) is Windows-1252 and is written as UTF-8; a file name given on the command
// line is the operating system's bytes, written as they are when they are UTF-8 and read
// as Windows-1252 otherwise. Every string is UTF-8 with control characters escaped.
#ifndef T3XFER_JSONWRITER_H
#define T3XFER_JSONWRITER_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace t3xfer {

class JsonWriter {
 public:
  enum class Layout {
    Compact,  // {"a":1,"b":["x","y"]}; a newline in a string as \u000a (the --json listings)
    Spaced    // {"a": 1, "b": ["x", "y"]}; a newline as \n; LineBreak starts new lines (the report)
  };

  explicit JsonWriter(Layout layout = Layout::Compact) : layout_(layout) {}

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next member of the current object (ASCII).
  JsonWriter& Key(std::string_view name);

  JsonWriter& Number(long long value);
  // The number, or null when there is none.
  JsonWriter& Number(const std::optional<int64_t>& value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  JsonWriter& HostText(std::string_view cp1252);
  JsonWriter& FileName(std::string_view bytes);
  // A value that is already JSON, written as it is.
  JsonWriter& Json(std::string_view json);
  // An array of host texts.
  JsonWriter& HostTexts(const std::vector<std::string>& cp1252);

  // Spaced layout: the next element, or the closing bracket, starts a line indented by
  // indent.
  JsonWriter& LineBreak(std::string_view indent);

  // What was written since the last Take (everything, the first time), for a document
  // written in parts.
  std::string Take();

 private:
  // Writes the separator before an element, or before a closing bracket.
  void Separate(bool closing);
  JsonWriter& Element(std::string_view json);
  JsonWriter& Close(char bracket);

  Layout layout_;
  std::string out_;
  std::vector<int> counts_;  // elements written in each open container
  bool afterKey_ = false;    // a member's name was written: its value follows
  std::string breakIndent_;  // the line break asked for before the next element
  bool breakPending_ = false;
};

}  // namespace t3xfer

#endif
