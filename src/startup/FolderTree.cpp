#include "startup/FolderTree.h"

#include "lib/LibGenConversions.h"
#include "lib/LibGenFileSystem.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"

namespace {

// One walk gives each file's size with its name: a working folder of many
// thumbnails is listed without reading every file's attributes twice.
void ListFilesWithSizes(const QString& folder, qsizetype relativeFrom, const QString& prefix, QStringList& lines)
{
    TFindFile find;
    WIN32_FIND_DATAW data;
    if (!find.First(folder + QStringLiteral("/*.*"), data))
        return;
    do {
        const QString name = FindDataName(data);
        QString path;
        path.reserve(folder.size() + 1 + name.size());
        path += folder;
        path += u'/';
        path += name;
        const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!isFolder) {
            // The line is made in one buffer: a working folder holds many files.
            const QStringView relative = QStringView(path).mid(relativeFrom);
            QString line;
            line.reserve(prefix.size() + relative.size() + 1 + 24);
            line += prefix;
            line += relative;
            line += u'\t';
            // A size of 0 may be an entry the walk could not read: asked again.
            WIN32_FILE_ATTRIBUTE_DATA attributes;
            const std::uint64_t size = FindDataSize(data);
            if (size != 0 || GetFileAttributesExW(path, attributes))
                AppendNumber(line, size);
            else {
                line += QLatin1String("Error=");
                AppendNumber(line, GetLastError());
            }
            lines.append(std::move(line));
        }
        else if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            ListFilesWithSizes(path, relativeFrom, prefix, lines);
    } while (find.Next(data));
}

} // namespace

QStringList ListFolderFiles(const QString& folder, const QString& prefix)
{
    QStringList files;
    if (!folder.isEmpty())
        ListFilesWithSizes(folder, folder.size(), prefix, files);
    return files;
}

QStringList ListSubfolders(const QString& folder)
{
    QStringList folders;
    ListDirTree(folder, nullptr, &folders, 0, QStringLiteral("*.*"));
    return folders;
}
