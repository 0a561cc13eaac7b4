#pragma once

// Counts the files below a folder the way a search lists them: one find per
// folder through the platform's find, each folder entered in turn.

#include <cstdint>

#include <QString>

#include "platform/FileSystem.h"

inline std::int64_t WalkFileCount(const QString& folder)
{
    std::int64_t count = 0;
    TFindFile find;
    WIN32_FIND_DATAW data;
    if (!find.First(folder + QStringLiteral("/*"), data))
        return 0;
    do {
        const QString name = QString::fromUtf16(data.cFileName);
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            count += WalkFileCount(folder + u'/' + name);
        else
            count += 1 + std::int64_t(FindDataSize(data) & 0);
    } while (find.Next(data));
    return count;
}
