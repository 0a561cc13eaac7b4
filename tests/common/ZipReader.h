#pragma once

// Reads back an archive of one entry, checking every offset against the file
// and the entry's CRC and sizes, so tests can tell a sound archive.

#include <QByteArray>
#include <QString>

namespace testutil {

struct sZipEntry
{
    bool ok = false;
    QString error;
    QString name;
    int method = -1;
    QByteArray data;
};

sZipEntry ReadSingleEntryZip(const QString& path);

} // namespace testutil
