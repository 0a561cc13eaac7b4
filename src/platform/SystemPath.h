#pragma once

// A path as it reaches the system. A local path goes through the file-name
// codec (platform/FileNameCodec.h) as it is; a network name
// ("smb://server/share/...") reaches the system through its share's mount
// (platform/ShareMounts.h): the mount's local path goes through the codec.
// Whatever opens, lists, walks, copies or watches a path encodes it here, so
// a network name reaches the mount everywhere; the codec itself knows
// nothing of shares.
//
// Thread safety: any thread.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QUrl>

// As EncodeFileName, for a path about to be handed to the system: an empty
// path names nothing and gives ERROR_PATH_NOT_FOUND; a network name gives
// the bytes of its mount's local path, or ERROR_BAD_NETPATH when no mount
// shows it (platform/ShareMounts.h).
bool EncodePath(QStringView path, QByteArray& bytes);

// The file URL of a path, its bytes percent-encoded ("%E9") as GLib's
// g_filename_to_uri encodes them, so that its encoded text is the desktop's
// URI of the file; an empty URL for an empty path or one that cannot be
// encoded.
QUrl LocalFileUrl(QStringView path);

// As ErrnoToWinError, but ENOENT on a path whose parent folder is missing
// gives ERROR_PATH_NOT_FOUND, as Windows reports it.
int ErrnoToWinError(int errnum, const QString& path);

// As SetLastErrorFromErrno, with the path's parent looked at as
// ErrnoToWinError looks at it.
int SetLastErrorFromErrno(const QString& path);
