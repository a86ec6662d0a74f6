// Walking a folder a user named or dropped: every entry below it, each folder's entries in byte
// order of their (UTF-8) names, a subfolder's entries at its place among them. Symbolic links
// (on Windows every reparse point, junctions too) are entries of their own and never followed,
// so the walk stays inside the folder and a link can make no loop; a folder reached twice (a
// bind mount of a folder above it) is walked once. The walk keeps a list of the entries still
// to come, not a call per level, so a deep tree needs no deep stack.
//
// No name below the walked folder is ever looked up as a path: each folder is opened by its
// name in its parent's open handle, and each file in its folder's (OpenFileIn), neither through
// a link, so that a folder or a file swapped for a link while the walk runs is met as the link
// it now is, never followed out of the folder. What is open is the chain of folders from the
// walked one down to the one whose entries are being taken; on POSIX systems at most
// FoldersHeld() of them at once, so that a tree of any depth stays within the descriptors a
// process may have: a folder deeper than that is closed while its subfolders are walked and
// opened again afterwards from the deepest one still open, name by name and checked to be the
// folder it was. Windows has no such limit worth the name (millions of handles; no path deeper
// than 32767 characters) and holds the whole chain.
//
// One set of calls per platform (folder_posix.cc, folder_win32.cc: openat and fdopendir, or
// NtCreateFile relative to the parent's handle); the walk itself is shared (folder.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_kind.h"
#include "platform/os/file.h"
#include "platform/os/output.h"

namespace check::os {

// One entry of a folder, as the entry itself is: a symlink is kSymlink.
struct FolderEntry {
  std::string name;
  FileKind kind;
};

// What tells one folder from another on its file system (device and inode); all zero when the
// platform tells none cheaply.
using FolderIdentity = std::pair<std::uint64_t, std::uint64_t>;

// Opens the folder `path` for listing. A symlink there is followed: the folder was named.
std::error_code OpenNamedFolder(const std::string& path, FileHandle& folder);

// Opens entry `name` of the open folder `parent` as a folder, following no link. Fails when it
// is anything else, with `kind` set to what it is when the OS can tell (else kUnknown).
std::error_code OpenSubfolder(FileHandle parent, const std::string& name, FileHandle& folder,
                              FileKind& kind);

// The entries of the open folder `folder`, without "." and "..", in no particular order, and
// its identity. The OS's error when it cannot be listed.
std::error_code ListFolder(FileHandle folder, std::vector<FolderEntry>& entries,
                           FolderIdentity& identity);

// The identity of the open folder `folder`, as ListFolder tells it.
std::error_code IdentityOfFolder(FileHandle folder, FolderIdentity& identity);

// Opens entry `name` of the open folder `folder` for reading, following no link, as
// OpenForReading opens a file (never waiting on a FIFO). Anything but a regular file is
// refused, with `kind` set to what it is when the OS can tell (else kUnknown) and `error` the
// OS's reason where it gave one.
bool OpenFileIn(FileHandle folder, const std::string& name, FileHandle& file, std::int64_t& size,
                FileKind& kind, std::error_code& error);

// The identity of entry `name` of the open folder `folder` itself, a link not followed.
std::error_code IdentityIn(FileHandle folder, const std::string& name, FileIdentity& identity);

class FolderWalk {
 public:
  // What the walk finds below its folder: a file, anything else that is no folder, or a folder
  // that could not be opened or listed (`error` set). `relative` is the path below the walked
  // folder, its parts joined by the platform's separator, empty for the walked folder itself;
  // `name` its last part.
  struct Entry {
    std::string relative;
    std::string name;
    FileKind kind = FileKind::kFolder;
    std::error_code error;
    std::size_t level = 0;  // in the chain of folders: that of the folder it lies in
    bool retaken = false;   // given again as what it turned into
  };

  // `folder` may itself be a symlink to a folder: it was named, not found.
  explicit FolderWalk(std::string folder) : folder_(std::move(folder)) {}
  // A folder the walk leaves out wherever it meets it, as one walked already.
  void Skip(FolderIdentity folder) { walked_.insert(folder); }
  FolderWalk(const FolderWalk&) = delete;
  FolderWalk& operator=(const FolderWalk&) = delete;
  ~FolderWalk();

  // The next entry in walk order; false once every one was given. Folders that could be listed
  // are not given themselves: their entries are. An entry given stays in folder() until the
  // next call.
  bool Next(Entry& entry);

  // The open folder the last entry given lies in, to open it in (OpenFileIn, IdentityIn).
  FileHandle folder() const;

  // Takes `entry`, found to be `kind` (a folder) when it was opened, as that, next; once per
  // entry, so that a name swapped back and forth cannot hold the walk: false, and nothing
  // taken, the second time.
  bool Retake(Entry entry, FileKind kind);

 private:
  struct Level {
    std::string name;
    FolderIdentity identity;
    FileHandle handle = kNoFile;
  };
  // Opens `entry`, a folder, as the next level of the chain and lists it; false when it is
  // given instead (it could not be opened, or was no folder).
  bool Enter(Entry& entry);
  // Makes chain_[level] open, opening it again from the deepest folder above still open.
  std::error_code Reopen(std::size_t level);
  // Closes the levels deeper than `depth`.
  void Leave(std::size_t depth);
  // Closes what lies between the folders held and the deepest.
  void Release();

  std::string folder_;
  std::vector<Entry> pending_{Entry{}};  // the next one last
  std::vector<Level> chain_;             // chain_[0] the walked folder, each next its subfolder
  std::size_t current_ = 0;              // the level of the last entry given
  std::set<FolderIdentity> walked_;
};

// How many folders of a walk's chain are held open at once, at most.
std::size_t FoldersHeld();

}  // namespace check::os
