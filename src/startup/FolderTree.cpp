#include "startup/FolderTree.h"

#include "lib/LibGenFileSystem.h"

QStringList ListFolderFiles(const QString& folder, const QString& prefix)
{
    QStringList files;
    ListDirTree(folder, &files, nullptr, -1, QStringLiteral("*.*"));
    AppendFileSizes(files, QStringLiteral("\t"));
    ReplaceListPrefix(files, static_cast<int>(folder.size()) + 1, prefix);
    return files;
}

QStringList ListSubfolders(const QString& folder)
{
    QStringList folders;
    ListDirTree(folder, nullptr, &folders, 0, QStringLiteral("*.*"));
    return folders;
}
