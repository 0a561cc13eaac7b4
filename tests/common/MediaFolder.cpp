#include "common/MediaFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>

namespace testutil {

TMediaFolder::TMediaFolder(Recipe recipe)
    : recipe_(recipe)
{
}

QString TMediaFolder::Path(const QString& name)
{
    if (!dir_.isValid() || QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        return QString();
    const QString path = dir_.filePath(name);
    if (QFile::exists(path))
        return path;
    const QString error = recipe_(name, path);
    if (!error.isEmpty()) {
        ADD_FAILURE() << name.toStdString() << ": " << error.toStdString();
        QFile::remove(path);
        return QString();
    }
    return path;
}

} // namespace testutil
