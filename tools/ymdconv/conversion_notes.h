// What a conversion dropped or approximated, gathered while it runs and
// printed once it has succeeded.
#pragma once

#include <string>
#include <vector>

namespace ymdconv {

class ConversionNotes {
 public:
  void Add(std::string note) { notes_.push_back(std::move(note)); }
  const std::vector<std::string>& All() const { return notes_; }

 private:
  std::vector<std::string> notes_;
};

}  // namespace ymdconv
