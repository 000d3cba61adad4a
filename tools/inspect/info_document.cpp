/*
 * Builds values of an ordered tree and prints the finished tree as JSON or as indented text. The
 * static functions make a node of one kind, and Add and Set hang further nodes below it.
 * FormatJson walks the tree through WriteJson, while FormatText alternates between
 * WriteTextMembers for objects and WriteTextRecord for array elements. Both walks append to one
 * output string and pass the indentation down as a column number. They share FormatReal and
 * Utf8SequenceLength, so a change to either shows in both outputs.
 */
#include "info_document.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The flag is kept in integer_, where boolean() reads it back as nonzero.
InfoValue InfoValue::Bool(bool value) {
  InfoValue v;
  v.kind_ = Kind::kBool;
  v.integer_ = value ? 1 : 0;
  return v;
}

InfoValue InfoValue::Integer(int64_t value) {
  InfoValue v;
  v.kind_ = Kind::kInteger;
  v.integer_ = value;
  return v;
}

InfoValue InfoValue::Real(double value) {
  InfoValue v;
  v.kind_ = Kind::kReal;
  v.real_ = value;
  return v;
}

InfoValue InfoValue::String(std::string value) {
  InfoValue v;
  v.kind_ = Kind::kString;
  v.string_ = std::move(value);
  return v;
}

InfoValue InfoValue::Array() {
  InfoValue v;
  v.kind_ = Kind::kArray;
  return v;
}

InfoValue InfoValue::Object() {
  InfoValue v;
  v.kind_ = Kind::kObject;
  return v;
}

InfoValue InfoValue::Field(const char* bytes, size_t size) {
  // A field filled to its last byte has no zero, so memchr is bounded by `size` and a null result
  // takes the whole field.
  const void* end = memchr(bytes, 0, size);
  return String(std::string(bytes, end ? static_cast<const char*>(end) - bytes : size));
}

InfoValue InfoValue::Vector(const float xyz[3]) {
  InfoValue v = Array();
  // Widening a float to double is exact, which lets FormatReal recognise the value as single
  // precision again.
  for (int i = 0; i < 3; ++i) v.Add(Real(xyz[i]));
  return v;
}

// The returned reference points into elements_, so the next Add on the same array may invalidate
// it. Finish filling an element before adding its neighbour.
InfoValue& InfoValue::Add(InfoValue value) {
  elements_.push_back(std::move(value));
  return elements_.back();
}

// A repeated key is appended as a second member and printed twice. The reference lasts until the
// next Set on the same object.
InfoValue& InfoValue::Set(const std::string& key, InfoValue value) {
  members_.emplace_back(key, std::move(value));
  return members_.back().second;
}

namespace {

// The values come from single-precision fields: the shortest decimal that
// reads back as the same float, so 0.1f prints as 0.1, not 0.100000001.
std::string FormatReal(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[32];
  const float asFloat = float(value);
  // Nine significant digits are enough to bring back any float. 16777216 fails with 6 digits
  // (1.67772e+07) and 7 (1.677722e+07), and stops at 8 with 16777216.
  for (int digits = 6; digits <= 9; ++digits) {
    snprintf(text, sizeof text, "%.*g", digits, value);
    // A value that is no exact float leaves at once, because the 17-digit form below replaces the
    // text.
    if (double(asFloat) != value || strtof(text, nullptr) == asFloat) break;
  }
  // Seventeen digits bring back any double, so a Real(0.1) given as a double prints
  // 0.10000000000000001.
  if (double(asFloat) != value) snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Length of the valid UTF-8 sequence at text[i], or 0 when there is none.
size_t Utf8SequenceLength(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  uint32_t codePoint;
  if (lead < 0x80) return 1;
  // C0 and C1 are left out because they could only start overlong forms of ASCII. Leads above F4
  // would pass 0x10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  // Comparing the bytes left with the length keeps the loop below from reading past the end of a
  // cut-off sequence.
  if (text.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    codePoint = codePoint << 6 | (byte(i + k) & 0x3F);
  }
  // Indexed by sequence length: the lowest code point that needs that many bytes. E0 80 80 decodes
  // to 0, which is below 0x800, and is refused as overlong.
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < smallest[length] || codePoint > 0x10FFFF ||
      (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return 0;
  return length;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      // One replacement is written per bad byte, and the scan resumes at the next one. A cut-off
      // E2 82 at the end therefore gives two.
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out + "\"";
}

// `indent` is the column of the line the value starts on. Children go two columns further in, and
// the closing bracket returns to `indent`. The caller has already written any padding and key.
void WriteJson(const InfoValue& value, int indent, std::string& out) {
  const std::string inner(size_t(indent + 2), ' ');
  switch (value.kind()) {
    case InfoValue::Kind::kNull:
      out += "null";
      return;
    case InfoValue::Kind::kBool:
      out += value.boolean() ? "true" : "false";
      return;
    case InfoValue::Kind::kInteger:
      out += std::to_string(value.integer());
      return;
    case InfoValue::Kind::kReal:
      // JSON has no notation for NaN or infinity, so the "nan" and "inf" of FormatReal must not
      // get here.
      out += std::isfinite(value.real()) ? FormatReal(value.real()) : "null";
      return;
    case InfoValue::Kind::kString:
      out += JsonString(value.string());
      return;
    case InfoValue::Kind::kArray: {
      const auto& elements = value.elements();
      // Stays true for an empty array, which is then written as [].
      bool scalars = true;
      for (const InfoValue& e : elements)
        scalars =
            scalars && e.kind() != InfoValue::Kind::kArray && e.kind() != InfoValue::Kind::kObject;
      // Vectors and index lists stay on one line.
      if (scalars) {
        out += "[";
        for (size_t i = 0; i < elements.size(); ++i) {
          if (i) out += ", ";
          WriteJson(elements[i], indent, out);
        }
        out += "]";
        return;
      }
      out += "[\n";
      for (size_t i = 0; i < elements.size(); ++i) {
        out += inner;
        WriteJson(elements[i], indent + 2, out);
        out += i + 1 < elements.size() ? ",\n" : "\n";
      }
      out += std::string(size_t(indent), ' ') + "]";
      return;
    }
    case InfoValue::Kind::kObject: {
      const auto& members = value.members();
      if (members.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      for (size_t i = 0; i < members.size(); ++i) {
        out += inner + JsonString(members[i].first) + ": ";
        WriteJson(members[i].second, indent + 2, out);
        out += i + 1 < members.size() ? ",\n" : "\n";
      }
      out += std::string(size_t(indent), ' ') + "}";
      return;
    }
  }
}

// --- text

// Bytes a terminal would not show as themselves are written as \xNN.
std::string PrintableText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t length = Utf8SequenceLength(text, i);
    // The backslash is doubled so that a literal \x41 in the data cannot be mistaken for an
    // escaped byte.
    if (length == 0 || c < 0x20 || c == 0x7F || c == '\\') {
      char escaped[8];
      snprintf(escaped, sizeof escaped, c == '\\' ? "\\\\" : "\\x%02x", c);
      out += escaped;
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

bool IsScalar(const InfoValue& value) {
  return value.kind() != InfoValue::Kind::kArray && value.kind() != InfoValue::Kind::kObject;
}

bool IsScalarList(const InfoValue& value) {
  if (value.kind() != InfoValue::Kind::kArray) return false;
  for (const InfoValue& e : value.elements())
    if (!IsScalar(e)) return false;
  return true;
}

// With `quoteStrings`, empty strings and those with a space get quotes, since several values then
// share a line and would run together. A value alone on its line does without. Arrays and objects
// give an empty text.
std::string ScalarText(const InfoValue& value, bool quoteStrings) {
  switch (value.kind()) {
    case InfoValue::Kind::kNull:
      return "-";
    case InfoValue::Kind::kBool:
      return value.boolean() ? "yes" : "no";
    case InfoValue::Kind::kInteger:
      return std::to_string(value.integer());
    case InfoValue::Kind::kReal:
      return FormatReal(value.real());
    case InfoValue::Kind::kString: {
      const std::string text = PrintableText(value.string());
      const bool quote = quoteStrings && (text.empty() || text.find(' ') != std::string::npos);
      return quote ? "\"" + text + "\"" : text;
    }
    default:
      return "";
  }
}

std::string ListText(const InfoValue& list) {
  std::string out = "(";
  for (size_t i = 0; i < list.elements().size(); ++i)
    out += (i ? ", " : "") + ScalarText(list.elements()[i], true);
  return out + ")";
}

// Declared ahead because the two writers call each other.
void WriteTextMembers(const InfoValue& object, int indent, std::string& out);

// One record of an array: its scalar fields on one line, its nested parts
// indented below.
void WriteTextRecord(const InfoValue& record, int indent, std::string& out) {
  const std::string pad(size_t(indent), ' ');
  if (record.kind() != InfoValue::Kind::kObject) {
    out += pad + (IsScalarList(record) ? ListText(record) : ScalarText(record, false)) + "\n";
    return;
  }
  std::string line;
  for (const auto& [key, value] : record.members()) {
    if (IsScalar(value))
      line += (line.empty() ? "" : "  ") + key + " " + ScalarText(value, true);
    else if (IsScalarList(value) && !value.elements().empty())
      // An empty list would read as a value, "refused ()"; JSON keeps it.
      line += (line.empty() ? "" : "  ") + key + " " + ListText(value);
  }
  out += pad + "- " + line + "\n";
  // Gathers copies of the members that did not fit on the line, so that WriteTextMembers can print
  // them in their original order.
  InfoValue nested = InfoValue::Object();
  for (const auto& [key, value] : record.members())
    if (!IsScalar(value) && !IsScalarList(value)) nested.Set(key, value);
  // Four columns: two for the "- " marker and two for the nesting.
  WriteTextMembers(nested, indent + 4, out);
}

void WriteTextMembers(const InfoValue& object, int indent, std::string& out) {
  const std::string pad(size_t(indent), ' ');
  for (const auto& [key, value] : object.members()) {
    if (IsScalar(value)) {
      out += pad + key + ": " + ScalarText(value, false) + "\n";
    } else if (IsScalarList(value)) {
      // This test precedes the array branch below, so that branch sees only arrays holding at
      // least one array or object. An empty array prints as "key: none".
      out += pad + key + ": " + (value.elements().empty() ? "none" : ListText(value)) + "\n";
    } else if (value.kind() == InfoValue::Kind::kObject) {
      out += pad + key + ":\n";
      WriteTextMembers(value, indent + 2, out);
    } else {
      out += pad + key + " (" + std::to_string(value.elements().size()) + "):\n";
      for (const InfoValue& element : value.elements()) WriteTextRecord(element, indent + 2, out);
    }
  }
}

}  // namespace

std::string FormatJson(const InfoValue& document) {
  std::string out;
  WriteJson(document, 0, out);
  return out + "\n";
}

std::string FormatText(const InfoValue& document) {
  std::string out;
  // A root that is no object has no keys to print, so it is written like a single array element.
  if (document.kind() == InfoValue::Kind::kObject)
    WriteTextMembers(document, 0, out);
  else
    WriteTextRecord(document, 0, out);
  return out;
}
