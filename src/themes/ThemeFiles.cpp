#include "themes/ThemeFiles.h"

#include <QFile>
#include <QImage>

#include "platform/FileAccess.h"
#include "platform/FileSystem.h"

bool ReadThemeFile(const QString& path, QByteArray& bytes)
{
    bytes.clear();
    TFileHandle fd(OpenFileEx(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    if (!fd.IsOpen())
        return false;
    QFile file;
    if (!file.open(fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return false;
    fd.Release(); // the file closes it
    const qint64 size = file.size();
    if (size > kMaxThemeFileBytes)
        return false;
    // Read the size the file has: a read of the largest size would allocate it.
    bytes = file.read(size);
    return file.error() == QFileDevice::NoError;
}

eThemeImage ReadThemeImage(const QString& path, QImage& image, const char* format)
{
    image = QImage();
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
        return tiMissing;
    QByteArray bytes;
    if (!ReadThemeFile(path, bytes) || !image.loadFromData(bytes, format)) {
        image = QImage();
        return tiNotDecoded;
    }
    return tiLoaded;
}
