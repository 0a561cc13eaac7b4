#include "SearchInputs.h"

#include <algorithm>

#include <QHash>

#include "platform/FileSystem.h"
#include "platform/WinError.h"

#include "SearchFlags.h"

namespace {

bool Gone(const QString& folder)
{
    return FolderReach(folder) == eFolderReach::Missing;
}

// Whether path is root or lies below it.
bool Within(const QString& root, const QString& path)
{
    return path == root || (path.startsWith(root) && (root.endsWith(u'/') || path.at(root.size()) == u'/'));
}

} // namespace

QString FolderInputFault(const QString& given)
{
    // An empty text names no folder: taken from the working folder, it
    // would be the working folder itself, wherever the script stands.
    if (given.isEmpty())
        return QStringLiteral("no such folder: ");
    int error = 0;
    const QString because = QStringLiteral(" (%1)");
    switch (FolderReach(AbsoluteCleanPath(given), &error)) {
    case eFolderReach::Walkable: return QString();
    case eFolderReach::Missing: return OneLine(QStringLiteral("no such folder: ") + given);
    case eFolderReach::NotAFolder: return OneLine(QStringLiteral("not a folder: ") + given);
    case eFolderReach::Unreachable:
        return OneLine(QStringLiteral("folder cannot be reached: ") + given + because.arg(ErrnoReason(error)));
    case eFolderReach::Unreadable:
        return OneLine(QStringLiteral("folder cannot be read: ") + given + because.arg(ErrnoReason(error)));
    }
    return QString();
}

QStringList GoneFolders(const QStringList& roots, const QStringList& failedFiles)
{
    // Each folder is looked at once, however many of its files failed.
    QHash<QString, bool> looked;
    const auto isGone = [&looked](const QString& folder) {
        const auto found = looked.constFind(folder);
        return found != looked.cend() ? found.value() : looked.insert(folder, Gone(folder)).value();
    };
    QStringList gone;
    for (const QString& root : roots) {
        if (isGone(root))
            gone << root;
    }
    for (const QString& file : failedFiles) {
        QString folder = file.left(file.lastIndexOf(u'/'));
        const auto root = std::find_if(roots.begin(), roots.end(), [&](const QString& r) { return Within(r, file); });
        if (root == roots.end() || folder.isEmpty() || !isGone(folder))
            continue;
        // Up to the highest folder gone, its root at most.
        while (folder != *root) {
            const QString parent = folder.left(std::max<qsizetype>(folder.lastIndexOf(u'/'), 1));
            if (!Within(*root, parent) || !isGone(parent))
                break;
            folder = parent;
        }
        gone << folder;
    }
    gone.sort();
    gone.removeDuplicates();
    return gone;
}
