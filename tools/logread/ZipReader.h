#pragma once

// Reads back an archive of one entry (the zipped log), checking every offset
// against the file and the entry's CRC and sizes, so the log reader and the
// tests can tell a sound archive.

#include <QByteArray>
#include <QString>

namespace logread {

struct sZipEntry
{
    bool ok = false;
    QString error;
    QString name;
    int method = -1;
    QByteArray data;
};

sZipEntry ReadSingleEntryZip(const QByteArray& bytes);
sZipEntry ReadSingleEntryZip(const QString& path);

// True when the bytes start as a zip archive does.
bool IsZip(const QByteArray& bytes);

} // namespace logread
