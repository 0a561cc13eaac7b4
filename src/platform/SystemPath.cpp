#include "platform/SystemPath.h"

#include <cerrno>

#include <sys/stat.h>

#include "platform/FileNameCodec.h"
#include "platform/ShareMounts.h"
#include "platform/WinError.h"

bool EncodePath(QStringView path, QByteArray& bytes)
{
    if (path.isEmpty()) {
        bytes.clear();
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // A network name reaches the system through its share's mount.
    if (IsNetworkName(path)) {
        QString local;
        if (!ResolveNetworkName(path, local)) {
            bytes.clear();
            return false;
        }
        return EncodeFileName(local, bytes);
    }
    return EncodeFileName(path, bytes);
}

QUrl LocalFileUrl(QStringView path)
{
    QByteArray bytes;
    if (!EncodePath(path, bytes))
        return QUrl();
    // Escaped as GLib's g_filename_to_uri escapes a path, byte for byte, so
    // that the text is the desktop's own URI of the file (the thumbnail cache
    // names a picture by its MD5): letters, digits, "-._~" and the characters
    // below stay as they are; every other byte, escaped ones included, and
    // ";", "[", "]" among them, is written "%XX".
    const QByteArray encoded = bytes.toPercentEncoding("/!$&'()*+,=:@");
    return QUrl::fromEncoded((bytes.startsWith('/') ? QByteArrayLiteral("file://") : QByteArrayLiteral("file:"))
                                 + encoded,
                             QUrl::StrictMode);
}

int ErrnoToWinError(int errnum, const QString& path)
{
    if (errnum == ENOENT && !path.isEmpty()) {
        // The parent as the path names it (a relative one from the current
        // folder), encoded as the failed call had it.
        const qsizetype sep = path.lastIndexOf(u'/');
        const QStringView parent = sep < 0    ? QStringView(u".")
                                   : sep == 0 ? QStringView(u"/")
                                              : QStringView(path).left(sep);
        QByteArray encoded;
        struct stat st {};
        const int saved = GetLastError(); // a refused encoding must not change the last error
        const bool isFolder =
            EncodePath(parent, encoded) && ::stat(encoded.constData(), &st) == 0 && S_ISDIR(st.st_mode);
        SetLastError(saved);
        if (!isFolder)
            return ERROR_PATH_NOT_FOUND;
    }
    return ErrnoToWinError(errnum);
}

int SetLastErrorFromErrno(const QString& path)
{
    const int code = ErrnoToWinError(errno, path);
    SetLastError(code);
    return code;
}
