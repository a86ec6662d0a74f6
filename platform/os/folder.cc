// The folder walk over the platform's calls: depth first, in name order, without recursion,
// each folder opened in its parent's open handle.
#include "platform/os/folder.h"

#include <algorithm>

#include "platform/os/paths.h"

namespace check::os {

FolderWalk::~FolderWalk() { Leave(0); }

FileHandle FolderWalk::folder() const {
  return current_ < chain_.size() ? chain_[current_].handle : kNoFile;
}

bool FolderWalk::Retake(Entry entry, FileKind kind) {
  if (entry.retaken) return false;
  entry.kind = kind;
  entry.retaken = true;
  entry.error = {};
  pending_.push_back(std::move(entry));
  return true;
}

bool FolderWalk::Next(Entry& entry) {
  while (!pending_.empty()) {
    Entry next = std::move(pending_.back());
    pending_.pop_back();
    if (next.kind == FileKind::kFolder && !Enter(next)) continue;
    // A file, or a folder that is given as what it turned out to be.
    if (!next.error) {
      Leave(next.level + 1);
      next.error = Reopen(next.level);
    }
    current_ = next.level;
    entry = std::move(next);
    return true;
  }
  return false;
}

bool FolderWalk::Enter(Entry& entry) {
  const bool root = entry.relative.empty();
  Level level{entry.name, {}, kNoFile};
  if (root) {
    entry.error = OpenNamedFolder(folder_, level.handle);
  } else {
    Leave(entry.level + 1);
    entry.error = Reopen(entry.level);
    FileKind kind = FileKind::kUnknown;
    if (!entry.error) {
      entry.error = OpenSubfolder(chain_[entry.level].handle, entry.name, level.handle, kind);
    }
    // No folder any more: given as what it is now, a link or a file among them, once.
    if (entry.error && kind != FileKind::kUnknown && kind != FileKind::kFolder && !entry.retaken) {
      entry.kind = kind;
      entry.error = {};
      entry.retaken = true;
    }
  }
  if (entry.error || entry.kind != FileKind::kFolder) return true;
  std::vector<FolderEntry> entries;
  entry.error = ListFolder(level.handle, entries, level.identity);
  if (entry.error ||
      (level.identity != FolderIdentity{} && !walked_.insert(level.identity).second)) {
    Close(level.handle);
    return static_cast<bool>(entry.error);
  }
  chain_.push_back(std::move(level));
  Release();
  const std::size_t depth = chain_.size() - 1;
  // Pushed in reverse, so that the first name is taken next.
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name > b.name; });
  for (FolderEntry& found : entries) {
    std::string relative = root ? found.name : JoinPath(entry.relative, found.name);
    pending_.push_back({std::move(relative), std::move(found.name), found.kind, {}, depth, false});
  }
  return false;
}

std::error_code FolderWalk::Reopen(std::size_t level) {
  std::size_t open = level;
  while (chain_[open].handle == kNoFile) --open;  // the walked folder is always open
  for (std::size_t i = open + 1; i <= level; ++i) {
    FileHandle handle = kNoFile;
    FileKind kind = FileKind::kUnknown;
    if (std::error_code error = OpenSubfolder(chain_[i - 1].handle, chain_[i].name, handle, kind)) {
      return error;
    }
    // What tells it from a folder put in its place since it was listed.
    FolderIdentity identity{};
    const std::error_code error = IdentityOfFolder(handle, identity);
    if (error || identity != chain_[i].identity) {
      Close(handle);
      return error ? error : std::make_error_code(std::errc::no_such_file_or_directory);
    }
    chain_[i].handle = handle;
    if (i > open + 1) {
      Close(chain_[i - 1].handle);
      chain_[i - 1].handle = kNoFile;
    }
  }
  return {};
}

void FolderWalk::Leave(std::size_t depth) {
  while (chain_.size() > depth) {
    if (chain_.back().handle != kNoFile) Close(chain_.back().handle);
    chain_.pop_back();
  }
}

void FolderWalk::Release() {
  for (std::size_t i = FoldersHeld() - 1; i + 1 < chain_.size(); ++i) {
    if (chain_[i].handle != kNoFile) Close(chain_[i].handle);
    chain_[i].handle = kNoFile;
  }
}

}  // namespace check::os
