// A drop handle made as the shell makes one for WM_DROPFILES: a DROPFILES header and the wide
// names after it, each ended by a NUL and the list by another, in movable global memory that
// the receiver's DragFinish frees. For the tests and the drop benchmark, which deliver drops
// without a desktop to drag from.
#pragma once

#include <windows.h>
// After windows.h, whose types it uses.
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/wide.h"

inline HDROP MakeShellDrop(const std::vector<std::string>& paths) {
  std::wstring names;
  for (const std::string& path : paths) names += check::os::Widen(path) + L'\0';
  names += L'\0';
  const std::size_t bytes = names.size() * sizeof(wchar_t);
  const HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + bytes);
  if (memory == nullptr) return nullptr;
  auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), bytes);
  ::GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}
