#include "devices/ZipCopies.h"

#include <algorithm>
#include <map>
#include <mutex>

#include <QStringList>

#include "devices/Zip.h"
#include "lib/LibGenFileSystem.h"
#include "platform/FileSystem.h"
#include "platform/WinTime.h"

const QString kZipWorkFolderPrefix = QStringLiteral(".zip-");

namespace {

struct sCopyFile
{
    std::uint64_t made = 0; // FILETIME
    std::uint64_t size = 0;
    QString path;
};

bool IsWorkFolderName(const QString& name)
{
    return name.startsWith(kZipWorkFolderPrefix) && name.size() == kZipWorkFolderPrefix.size() + 6;
}

// The copies below folder (links not entered), without the work folders of
// extractions running now. A copy keeps its member's time as its last
// write: its age is the time it was made (its birth, where the file system
// keeps one).
void ListCopies(const QString& folder, std::vector<sCopyFile>& copies)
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
        else if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && !IsWorkFolderName(name))
            ListCopies(path, copies);
    } while (find.Next(data));
}

std::uint64_t CopiesBytes(const std::vector<sCopyFile>& copies)
{
    std::uint64_t total = 0;
    for (const sCopyFile& copy : copies)
        total += copy.size;
    return total;
}

// The bytes the copies below each folder hold: counted when first asked,
// then kept by the extractions; counted again whenever a copy would pass
// the cap (copies deleted since are not counted by anyone).
std::mutex gCopySpaceLock;
std::map<QString, std::uint64_t> gCopySpace;

void RemoveWorkFoldersBelow(const QString& folder)
{
    TFindFile find;
    WIN32_FIND_DATAW data;
    if (!find.First(folder + QStringLiteral("/*"), data))
        return;
    QStringList below;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
            || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            continue;
        const QString name = FindDataName(data);
        if (IsWorkFolderName(name))
            DeleteDirTree(folder + u'/' + name, false);
        else
            below.append(folder + u'/' + name);
    } while (find.Next(data));
    find.Close();
    for (const QString& sub : below)
        RemoveWorkFoldersBelow(sub);
}

} // namespace

TCopyRoom::TCopyRoom(const QString& folder, std::uint64_t bytes, std::uint64_t cap) : folder_(folder), bytes_(bytes)
{
    if (bytes > cap)
        return;
    std::lock_guard<std::mutex> guard(gCopySpaceLock);
    const auto [at, added] = gCopySpace.try_emplace(folder, 0);
    std::vector<sCopyFile> copies;
    if (added) {
        ListCopies(folder, copies);
        at->second = CopiesBytes(copies);
    }
    if (at->second + bytes > cap) {
        copies.clear();
        ListCopies(folder, copies);
        std::uint64_t held = CopiesBytes(copies);
        const std::uint64_t target = cap / 4 * 3 > bytes ? cap / 4 * 3 - bytes : 0;
        std::sort(copies.begin(), copies.end(), [](const sCopyFile& a, const sCopyFile& b) { return a.made < b.made; });
        for (const sCopyFile& copy : copies) {
            if (held <= target)
                break;
            if (DeleteFileW(copy.path)) {
                held -= copy.size;
                ++removed_;
            }
        }
        at->second = held;
    }
    if (at->second + bytes > cap)
        return;
    at->second += bytes;
    taken_ = true;
}

TCopyRoom::~TCopyRoom()
{
    if (!taken_)
        return;
    std::lock_guard<std::mutex> guard(gCopySpaceLock);
    const auto at = gCopySpace.find(folder_);
    if (at == gCopySpace.end())
        return;
    if (kept_ >= bytes_)
        at->second += kept_ - bytes_;
    else
        at->second -= std::min(at->second, bytes_ - kept_);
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

void RemoveStaleZipWorkFolders(const QString& folder)
{
    if (!folder.isEmpty())
        RemoveWorkFoldersBelow(folder);
}
