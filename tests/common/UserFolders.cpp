#include "common/UserFolders.h"

#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace testutil {

QString IsolateUserFolders()
{
    // Lives until the process ends; removed then with its contents.
    static QTemporaryDir* root = [] {
        auto* dir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/quenlowe-user-XXXXXX"));
        const QString base = dir->path();
        for (const char* sub : {"config", "data", "cache"})
            QDir().mkpath(base + QLatin1Char('/') + QLatin1String(sub));
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/config")).constData(), 1);
        ::setenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/data")).constData(), 1);
        ::setenv("XDG_CACHE_HOME", QFile::encodeName(base + QStringLiteral("/cache")).constData(), 1);
        std::atexit([] { delete root; });
        return dir;
    }();
    return root->path();
}

} // namespace testutil
