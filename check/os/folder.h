// Walking a folder a user named or dropped: every entry below it, each folder's entries in byte
// order of their (UTF-8) names, a subfolder's entries at its place among them. Symbolic links
// (on Windows every reparse point, junctions too) are entries of their own and never followed,
// so the walk stays inside the folder and a link can make no loop; a folder reached twice (a
// bind mount of a folder above it) is walked once. The walk keeps a list of the entries still
// to come, not a call per level, so a deep tree needs no deep stack. One listing per platform
// (folder_posix.cc, folder_win32.cc); the walk itself is shared (folder.cc).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "check/file_kind.h"

namespace check::os {

// One entry of a folder, as the entry itself is: a symlink is kSymlink.
struct FolderEntry {
  std::string name;
  FileKind kind;
};

// What tells one folder from another on its file system (device and inode); all zero when the
// platform tells none cheaply.
using FolderIdentity = std::pair<std::uint64_t, std::uint64_t>;

// The entries of folder `dir`, without "." and "..", in no particular order, and its
// identity. A symlink at `dir` itself is followed only with `follow`. The OS's error when it
// cannot be listed.
std::error_code ListFolder(const std::string& dir, bool follow, std::vector<FolderEntry>& entries,
                           FolderIdentity& identity);

class FolderWalk {
 public:
  // What the walk finds below its folder: a file, anything else that is no folder, or a folder
  // that could not be listed (`error` set). `relative` is the path below the walked folder,
  // its parts joined by the platform's separator; empty for the walked folder itself.
  struct Entry {
    std::string relative;
    FileKind kind = FileKind::kFolder;
    std::error_code error;
  };

  // `folder` may itself be a symlink to a folder: it was named, not found.
  explicit FolderWalk(std::string folder) : folder_(std::move(folder)) {}

  // The next entry in walk order; false once every one was given. Folders that could be listed
  // are not given themselves: their entries are.
  bool Next(Entry& entry);

 private:
  std::string folder_;
  std::vector<Entry> pending_{Entry{}};  // the next one last
  std::set<FolderIdentity> walked_;
};

}  // namespace check::os
