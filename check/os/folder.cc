// The folder walk over the platform's listing: depth first, in name order, without recursion.
#include "check/os/folder.h"

#include <algorithm>

#include "check/os/paths.h"

namespace check::os {

bool FolderWalk::Next(Entry& entry) {
  while (!pending_.empty()) {
    Entry next = std::move(pending_.back());
    pending_.pop_back();
    if (next.kind != FileKind::kFolder) {
      entry = std::move(next);
      return true;
    }
    const std::string dir = next.relative.empty() ? folder_ : JoinPath(folder_, next.relative);
    std::vector<FolderEntry> entries;
    FolderIdentity identity{};
    if (const std::error_code error = ListFolder(dir, next.relative.empty(), entries, identity)) {
      next.error = error;
      entry = std::move(next);
      return true;
    }
    if (identity != FolderIdentity{} && !walked_.insert(identity).second) continue;
    // Pushed in reverse, so that the first name is taken next.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name > b.name; });
    for (FolderEntry& found : entries) {
      pending_.push_back(
          {next.relative.empty() ? std::move(found.name) : JoinPath(next.relative, found.name),
           found.kind,
           {}});
    }
  }
  return false;
}

}  // namespace check::os
