/*
 * Converts a value recursively: arrays and objects pass each child back through ToJson, so nesting
 * and element order are kept.
 */
#include "info_json.h"

#include <cmath>

Json ToJson(const InfoValue& value) {
  switch (value.kind()) {
    case InfoValue::Kind::kNull:
      return nullptr;
    case InfoValue::Kind::kBool:
      return value.boolean();
    case InfoValue::Kind::kInteger:
      return value.integer();
    case InfoValue::Kind::kReal:
      // JSON has no spelling for NaN or infinity.
      return std::isfinite(value.real()) ? Json(value.real()) : Json(nullptr);
    case InfoValue::Kind::kString:
      return value.string();
    case InfoValue::Kind::kArray: {
      Json array = Json::array();
      for (const InfoValue& element : value.elements()) array.push_back(ToJson(element));
      return array;
    }
    case InfoValue::Kind::kObject: {
      Json object = Json::object();
      for (const auto& member : value.members()) object[member.first] = ToJson(member.second);
      return object;
    }
  }
  // No default above, so a compiler can warn of an unhandled kind.
  return nullptr;
}
