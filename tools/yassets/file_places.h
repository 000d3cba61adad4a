// Files of a run put in place whole: written beside their target and
// renamed, so that a reader (another worker, a later run) never sees half
// of one; and the links and copies that share them.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Throws ToolError.
void WriteFileAtomically(const std::string& path, const std::string& text);
// `write` makes the file it is given, which is then renamed to `path`.
void PlaceAtomically(const std::string& path, const std::function<void(const std::string&)>& write);
// Removes from `folder` the files that PlaceAtomically began for the
// processes `writers` of this machine, ended before they could place them.
void RemoveTemporariesOf(const std::string& folder, const std::vector<pid_t>& writers);
bool ReadTextFile(const std::string& path, std::string* text);
bool CopyFileAtomically(const std::string& from, const std::string& to);
// `from` also at `to` (an existing `to` is kept): a hard link where the file
// system allows, else an atomic copy. For files replaced only by renaming,
// never written in place, so that sharing them shares nothing that changes.
bool LinkOrCopy(const std::string& from, const std::string& to);
// Copies `from` over the contents of the existing or new file `to`.
bool CopyFileInto(const std::string& from, const std::string& to);
// mkdir -p, failures left to the first write.
void MakeDirectories(const std::string& path);
