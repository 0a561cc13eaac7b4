#pragma once

// A data folder of its own for a benchmark of the main window's caches, so
// no user's cache is touched; not usable when the program's working folder
// was fixed elsewhere before. Makes the application object, a settings store
// in the folder and the image-list form.

#include <cstdlib>

#include <QDir>
#include <QTemporaryDir>

#include "BenchApplication.h"
#include "lib/LibSpec.h"
#include "platform/Registry.h"
#include "startup/Settings.h"
#include "ui/FormMurvo.h"

struct TScratchCache
{
    TScratchCache()
    {
        ::setenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit().constData(), 1);
        EnsureApplication();
        TRegistry::SetStoreFile(dir.filePath(QStringLiteral("Registry.db")));
        if (fFormMurvo == nullptr)
            fFormMurvo = new TfFormMurvo();
        gSettings.NumMaxThreadsX32 = 24;
    }
    ~TScratchCache()
    {
        QDir(GetCacheDir(QStringLiteral("THUMB/Image"))).removeRecursively();
        TRegistry::SetStoreFile(QString());
    }
    TScratchCache(const TScratchCache&) = delete;
    TScratchCache& operator=(const TScratchCache&) = delete;
    bool Usable() const { return GetCacheDir().startsWith(QDir::tempPath()); }
    QTemporaryDir dir;
};
