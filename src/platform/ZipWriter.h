#pragma once

// A ZIP archive of one file, Deflate-compressed with zlib: what the logger
// makes of its log at the end of a run. Safe on any thread; no shared state.

#include <QString>

// Writes zipPath anew (any old archive is replaced) holding the file at
// filePath under entryName. Returns 0, or the error number of the failing
// step (ERROR_FILE_TOO_LARGE beyond 4 GiB, which needs ZIP64); a failed
// archive is removed and the file is left as it was.
int ZipSingleFile(const QString& zipPath, const QString& filePath, const QString& entryName);
