#include "startup/FolderTree.h"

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
        const QString path = folder + u'/' + FindDataName(data);
        const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!isFolder) {
            // A size of 0 may be an entry the walk could not read: asked again.
            WIN32_FILE_ATTRIBUTE_DATA attributes;
            const std::uint64_t size = FindDataSize(data);
            const QString sizeText = size != 0 || GetFileAttributesExW(path, attributes)
                                         ? QString::number(size)
                                         : QStringLiteral("Error=") + QString::number(GetLastError());
            lines.append(prefix + path.mid(relativeFrom) + u'\t' + sizeText);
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
