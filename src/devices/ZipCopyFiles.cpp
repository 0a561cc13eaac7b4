#include "devices/ZipCopyFiles.h"

#include "lib/LibGenFileSystem.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"
#include "platform/WinTime.h"

const QString kZipWorkFolderPrefix = QStringLiteral(".zip-");

namespace {

bool IsWorkFolderName(const QString& name)
{
    return name.startsWith(kZipWorkFolderPrefix) && name.size() == kZipWorkFolderPrefix.size() + 6;
}

// The copies below folder; work folders are left out only at the top.
void ListBelow(const QString& folder, bool top, std::vector<sCopyFile>& copies)
{
    TFindFile find;
    WIN32_FIND_DATAW data;
    if (!find.First(folder + QStringLiteral("/*"), data))
        return;
    do {
        const QString name = FindDataName(data);
        const QString path = folder + u'/' + name;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            copies.push_back({FileTimeToUInt64(data.ftCreationTime), FindDataSize(data), path});
        else if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && !(top && IsWorkFolderName(name)))
            ListBelow(path, false, copies);
    } while (find.Next(data));
}

} // namespace

void ListCopies(const QString& folder, std::vector<sCopyFile>& copies)
{
    ListBelow(folder, true, copies);
}

QString MakeZipWorkFolder(const QString& folder)
{
    if (CreateFolderPath(folder, kFolderModeUser) != 0)
        return QString();
    return CreateFreshFolder(folder, kZipWorkFolderPrefix);
}

void RemoveZipWorkFolders(const QString& folder)
{
    TFindFile find;
    WIN32_FIND_DATAW data;
    if (!find.First(folder + QStringLiteral("/*"), data))
        return;
    QStringList stale;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
            && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && IsWorkFolderName(FindDataName(data)))
            stale.append(folder + u'/' + FindDataName(data));
    } while (find.Next(data));
    find.Close();
    for (const QString& path : stale)
        DeleteDirTree(path, false);
}

bool MoveCopyInPlace(const QString& from, const QString& to, bool& replaced, std::uint64_t& replacedSize)
{
    replaced = false;
    replacedSize = 0;
    if (MoveFileExW(from, to, 0))
        return true;
    const int error = int(GetLastError());
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
        SetLastError(error);
        return false;
    }
    // Most copies replace none.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(to, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        replaced = true;
        replacedSize = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING))
        return true;
    replaced = false;
    replacedSize = 0;
    return false;
}

bool DeleteCopyFile(const QString& path)
{
    if (DeleteFileW(path))
        return true;
    const int error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

int CheckCopy(const QString& path, std::uint64_t listedSize, std::uint64_t& size)
{
    size = 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, data))
        return eCopyCheck::Missing;
    size = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_SYSTEM)) != 0)
        return eCopyCheck::NotRegular;
    if (listedSize == ~std::uint64_t(0))
        return eCopyCheck::Whole;
    if (size > listedSize)
        return eCopyCheck::TooLarge;
    return size == listedSize ? eCopyCheck::Whole : eCopyCheck::OtherSize;
}

QStringList ListRunOutput(const QString& folder)
{
    QStringList files;
    ListDirTree(folder, &files, nullptr, -1, QStringLiteral("*"));
    for (QString& file : files)
        file.remove(0, folder.size() + 1);
    return files;
}
