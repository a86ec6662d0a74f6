// The identifiers of the Windows results view's elements, by which their notifications and
// commands reach it. A list's label has its list's identifier plus 100.
#pragma once

inline constexpr int kOpenReportId = 101;
inline constexpr int kOpenFolderId = 102;
inline constexpr int kSaveReportId = 103;
inline constexpr int kStopId = 104;
inline constexpr int kMarkedId = 105;
inline constexpr int kFilesListId = 110;
inline constexpr int kFramesListId = 111;
