#pragma once

// What the tests of the exports share, those of the results and those of the
// grid's export menu: the log entries of the writers and the criteria of a
// search of the three media kinds.

#include <vector>

#include <QString>

#include "platform/LogSink.h"
#include "scan/ScanCriteria.h"

namespace scantest {

// Log entries of the writers as "description|level|details|code".
struct CodeSink : TLogSink
{
    void Add(const QString&, int, const QString& function, const QString& description, int level,
             const QString& details, int code, bool) override
    {
        if (function.startsWith(QStringLiteral("Export")))
            entries.push_back(QStringLiteral("%1|%2|%3|%4").arg(description).arg(level).arg(details).arg(code));
    }
    void AddFromThread(const QString& s, int l, const QString& f, const QString& d, int level, const QString& det,
                       int c, bool defer, int) override
    {
        Add(s, l, f, d, level, det, c, defer);
    }
    std::vector<QString> entries;
};

// Images, videos and audio, similar ones (mode 1).
inline sCriteria MediaCriteria()
{
    sCriteria criteria;
    criteria.Mode = 1;
    criteria.bImages = true;
    criteria.bVideos = true;
    criteria.bAudios = true;
    return criteria;
}

} // namespace scantest
