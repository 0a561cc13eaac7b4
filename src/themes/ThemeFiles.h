#pragma once

// Reading a theme's files through the file-name codec: whole files (up to a
// size no theme file reaches) and pictures decoded from their bytes.

#include <QByteArray>
#include <QString>

class QImage;

// The file's bytes; false when it is missing, not a regular file, larger than
// kMaxThemeFileBytes or unreadable.
bool ReadThemeFile(const QString& path, QByteArray& bytes);
constexpr qint64 kMaxThemeFileBytes = 64 * 1024 * 1024;

enum eThemeImage { tiLoaded = 0, tiMissing = 1, tiNotDecoded = 2 };

// Decodes the file as format (nullptr: by its content). tiMissing when the
// file does not exist; tiNotDecoded when it exists but cannot be read or
// decoded (image then null).
eThemeImage ReadThemeImage(const QString& path, QImage& image, const char* format);
