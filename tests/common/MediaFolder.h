#pragma once

// Test media made on demand, once per test process: a temporary folder whose
// files are made by a recipe the first time a test asks for them (with the
// ffmpeg command, exiftool, ImageMagick or Qt) and found there afterwards.

#include <QString>
#include <QTemporaryDir>

namespace testutil {

class TMediaFolder
{
public:
    // Makes the file name at path: an empty text on success, else what went
    // wrong ("no such file" for a name it does not know).
    using Recipe = QString (*)(const QString& name, const QString& path);

    explicit TMediaFolder(Recipe recipe);

    // The file's path, made first when it is not there yet. Empty when the
    // ffmpeg command is missing; empty with a test failure when the recipe
    // fails.
    QString Path(const QString& name);
    QString Folder() const { return dir_.path(); }

private:
    Recipe recipe_;
    QTemporaryDir dir_;
};

} // namespace testutil
