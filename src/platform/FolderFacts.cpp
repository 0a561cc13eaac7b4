#include "platform/FolderFacts.h"

#include <utility>

#include <fcntl.h>

#include "platform/FileAccess.h"
#include "platform/FileNameCodec.h"
#include "platform/SystemPath.h"

bool ReadFolderFacts(const QString& folder, std::size_t maxEntries, std::vector<sFolderEntryFacts>& entries)
{
    entries.clear();
    QByteArray encoded;
    if (!EncodePath(folder, encoded))
        return false;
    const TFileHandle dirFd(::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::pair<QByteArray, unsigned char>> names;
    if (!dirFd.IsOpen() || !ListFolderNames(dirFd.Get(), QStringLiteral("*"), maxEntries, names))
        return false;
    entries.reserve(names.size());
    for (const auto& [name, type] : names) {
        sFolderEntryFacts facts;
        if (!FolderEntryFacts(dirFd.Get(), name, type, facts.attributes, facts.volumeId, facts.fileId,
                              facts.links))
            continue; // gone since the folder was read
        facts.name = DecodeFileName(name);
        entries.push_back(std::move(facts));
    }
    return true;
}

void MakeFindDataOf(const sFolderEntryFacts& entry, WIN32_FIND_DATAW& data)
{
    MakeFindData(data, entry.attributes, reinterpret_cast<const char16_t*>(entry.name.utf16()));
    data.volumeId = entry.volumeId;
    data.fileId = entry.fileId;
    data.numberOfLinks = entry.links;
}
