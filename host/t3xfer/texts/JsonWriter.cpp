/*
 * Builds JSON by appending to out_. Values and opening brackets go through Element, which lets
 * Separate write the comma or line break first and then counts the element in the innermost open
 * container. Key writes a name and sets afterKey_, so that the value after it gets no separator of
 * its own.
 */
#include "texts/JsonWriter.h"

#include <cstdio>

#include "texts/Cp1252.h"

namespace t3xfer {
namespace {

// text, already UTF-8, as a JSON string literal: quote and backslash escaped, control
// characters (C0, DEL and the C1 controls U+0080-U+009F, which a terminal may act on)
// as \u00XX (a newline as \n when newlineAsN).
std::string Quoted(std::string_view utf8, bool newlineAsN) {
  std::string out = "\"";
  for (size_t at = 0; at < utf8.size(); ++at) {
    const char c = utf8[at];
    auto code = static_cast<unsigned char>(c);
    // A C1 control in UTF-8: C2 followed by 80-9F.
    const bool c1 = code == 0xC2 && at + 1 < utf8.size() &&
                    (static_cast<unsigned char>(utf8[at + 1]) & 0xE0) == 0x80;
    if (c1) code = static_cast<unsigned char>(utf8[++at]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n' && newlineAsN) {
      out += "\\n";
    } else if (code < 0x20 || code == 0x7F || c1) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", code);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

void JsonWriter::Separate(bool closing) {
  const bool spaced = layout_ == Layout::Spaced;
  if (afterKey_) {
    // The comma already went in front of the key. A line break asked for after the key stays
    // pending until the next separator.
    afterKey_ = false;
    return;
  }
  const bool first = counts_.empty() || counts_.back() == 0;
  // Before a line break the comma goes without its space, so that the line does not end in a
  // blank.
  if (!first && !closing) out_ += spaced && !breakPending_ ? ", " : ",";
  if (breakPending_ && spaced) out_ += "\n" + breakIndent_;
  breakPending_ = false;
}

JsonWriter& JsonWriter::Element(std::string_view json) {
  Separate(false);
  out_ += json;
  // A container is counted in its parent here, before its own zero is pushed. A member counts
  // once, through its value; Key adds nothing.
  if (!counts_.empty()) ++counts_.back();
  return *this;
}

JsonWriter& JsonWriter::BeginObject() {
  Element("{");
  counts_.push_back(0);
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  Element("[");
  counts_.push_back(0);
  return *this;
}

JsonWriter& JsonWriter::Close(char bracket) {
  Separate(true);
  out_ += bracket;
  if (!counts_.empty()) counts_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::EndObject() { return Close('}'); }
JsonWriter& JsonWriter::EndArray() { return Close(']'); }

JsonWriter& JsonWriter::Key(std::string_view name) {
  Separate(false);
  out_ += Quoted(name, false) + (layout_ == Layout::Spaced ? ": " : ":");
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::Number(long long value) { return Element(std::to_string(value)); }

JsonWriter& JsonWriter::Number(const std::optional<int64_t>& value) {
  return value ? Number(static_cast<long long>(*value)) : Null();
}

JsonWriter& JsonWriter::Bool(bool value) { return Element(value ? "true" : "false"); }
JsonWriter& JsonWriter::Null() { return Element("null"); }

JsonWriter& JsonWriter::HostText(std::string_view cp1252) {
  return Element(Quoted(Cp1252ToUtf8(cp1252), layout_ == Layout::Spaced));
}

JsonWriter& JsonWriter::FileName(std::string_view bytes) {
  return Element(Quoted(SystemNameToUtf8(bytes), layout_ == Layout::Spaced));
}

JsonWriter& JsonWriter::Json(std::string_view json) { return Element(json); }

JsonWriter& JsonWriter::HostTexts(const std::vector<std::string>& cp1252) {
  BeginArray();
  for (const std::string& text : cp1252) HostText(text);
  return EndArray();
}

JsonWriter& JsonWriter::LineBreak(std::string_view indent) {
  breakIndent_ = indent;
  breakPending_ = true;
  return *this;
}

std::string JsonWriter::Take() {
  std::string taken;
  // Only the text leaves: counts_, afterKey_ and a pending break stay, so the next part starts
  // with the comma it needs.
  taken.swap(out_);
  return taken;
}

}  // namespace t3xfer
