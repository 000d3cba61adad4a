// Output files that appear only when a whole command has worked. Each is
// written under a hidden temporary name in its final directory and renamed
// into place by Commit; whatever is not committed is removed when the set is
// destroyed, so a failure leaves no partial output behind.
#pragma once

#include <string>
#include <vector>

class PendingOutputs {
 public:
  PendingOutputs() = default;
  PendingOutputs(const PendingOutputs&) = delete;
  PendingOutputs& operator=(const PendingOutputs&) = delete;
  ~PendingOutputs();

  // Creates an empty temporary file beside `finalPath` (permissions as for a
  // new file) and returns its name. Throws ToolError when it cannot.
  std::string Add(const std::string& finalPath);
  // Renames every temporary onto its final name. If one rename fails, the
  // files already renamed by this call are removed again and ToolError is thrown.
  void Commit();

 private:
  struct Entry {
    std::string temporary;
    std::string final;
  };
  std::vector<Entry> entries_;
};
