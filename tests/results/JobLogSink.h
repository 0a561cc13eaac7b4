#pragma once

// The log entries of the file jobs, for the tests of the jobs on the results
// and on the grid.

#include <vector>

#include <QString>

#include "platform/LogSink.h"

namespace scantest {

// The job's own entries as "function|description|level|dump|code".
struct JobSink : TLogSink
{
    void Add(const QString& source, int, const QString& function, const QString& description, int level,
             const QString& details, int code, bool) override
    {
        if (source == QStringLiteral("ScanGrid2"))
            entries.push_back(
                QStringLiteral("%1|%2|%3|%4|%5").arg(function, description).arg(level).arg(details).arg(code));
    }
    void AddFromThread(const QString& s, int l, const QString& f, const QString& d, int level, const QString& det,
                       int c, bool defer, int) override
    {
        Add(s, l, f, d, level, det, c, defer);
    }
    // The entries of the function, in order.
    std::vector<QString> Of(const QString& function) const
    {
        std::vector<QString> out;
        for (const QString& entry : entries)
            if (entry.startsWith(function + u'|'))
                out.push_back(entry);
        return out;
    }
    std::vector<QString> entries;
};

} // namespace scantest
