// A small ordered document (objects keep their keys in insertion order)
// that ymdtool info fills once and prints either as JSON for scripts or as
// indented text for people, so both outputs always carry the same facts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class InfoValue {
 public:
  enum class Kind { kNull, kBool, kInteger, kReal, kString, kArray, kObject };

  InfoValue() = default;  // null
  static InfoValue Bool(bool value);
  static InfoValue Integer(int64_t value);
  static InfoValue Real(double value);
  static InfoValue String(std::string value);
  static InfoValue Array();
  static InfoValue Object();
  // A string field of a file record: up to the first zero byte within
  // `size` bytes, kept byte for byte (the writers escape what they must).
  static InfoValue Field(const char* bytes, size_t size);
  static InfoValue Vector(const float xyz[3]);

  Kind kind() const { return kind_; }
  // Arrays: appends and returns the new element.
  InfoValue& Add(InfoValue value);
  // Objects: appends a key (keys are never looked up, only printed).
  InfoValue& Set(const std::string& key, InfoValue value);

  bool boolean() const { return integer_ != 0; }
  int64_t integer() const { return integer_; }
  double real() const { return real_; }
  const std::string& string() const { return string_; }
  const std::vector<InfoValue>& elements() const { return elements_; }
  const std::vector<std::pair<std::string, InfoValue>>& members() const { return members_; }

 private:
  Kind kind_ = Kind::kNull;
  int64_t integer_ = 0;
  double real_ = 0;
  std::string string_;
  std::vector<InfoValue> elements_;
  std::vector<std::pair<std::string, InfoValue>> members_;
};

// One JSON document, two-space indented, ending in a newline. Strings are
// written as UTF-8; bytes that are not valid UTF-8 become U+FFFD and control
// characters are escaped. Reals that are not finite become null.
std::string FormatJson(const InfoValue& document);

// The same document for people: one "key: value" line per scalar, nested
// objects indented, arrays of records one line per record where it fits.
std::string FormatText(const InfoValue& document);
