#pragma once

// A cache database for a benchmark: made in the given (temporary) folder's
// "DB" and "DB_BCK" folders and opened; the caller registers its threads.

#include <unistd.h>

#include <memory>

#include <QDir>
#include <QString>

#include "dblite/DBLiteDesc.h"

inline std::unique_ptr<TDBLiteDesc> OpenBenchDatabase(const QString& folder)
{
    QDir(folder).mkdir(QStringLiteral("DB"));
    QDir(folder).mkdir(QStringLiteral("DB_BCK"));
    auto db = std::make_unique<TDBLiteDesc>(folder + QStringLiteral("/DB"), kDBLiteDataVersion);
    db->Open(0, false);
    while (db->GetOpenState() == 1)
        usleep(1000);
    return db;
}
