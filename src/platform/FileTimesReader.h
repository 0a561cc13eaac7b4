#pragma once

// The times of many files read one after another, as GetFileTimes reads
// them, for a writer that names each file by its folder and name (an
// export of thousands of files): the bytes of the last folder are kept, so
// the files of one folder encode only their names.
//
// Thread-safety: one reader per thread.

#include <QByteArray>
#include <QString>

#include "platform/WinTime.h"

class TFileTimesReader
{
public:
    // The times of folder + "/" + name (of the folder itself for an empty
    // name), links followed: as GetFileTimes gives them for that path, with
    // the same last error.
    bool Read(const QString& folder, const QString& name, FILETIME& creation, FILETIME& lastAccess,
              FILETIME& lastWrite);

private:
    QString folder_; // the folder of path_, shared with the caller's text
    bool known_ = false;
    bool encoded_ = false;
    qsizetype folderBytes_ = 0;
    QByteArray path_; // the folder's bytes and "/", then the last name's
    QByteArray name_;
};
