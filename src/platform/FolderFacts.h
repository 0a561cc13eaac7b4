#pragma once

// A folder's entries read and looked at in one go, ahead of the walk that
// meets them: what TFindFile reports of each, kept until the walk takes it.
//
// Thread safety: no shared state.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QString>

#include "platform/FileSystem.h"

// What a folder walk reports of one entry.
struct sFolderEntryFacts
{
    QString name;
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    std::uint64_t volumeId = 0;
    std::uint64_t fileId = 0;
    std::uint32_t links = 0;
};

// Every entry of a folder with what TFindFile reports of it ("*"), in its
// order; entries gone before their look are left out, as TFindFile leaves
// them. False, with entries empty, when the folder cannot be opened or read,
// or holds more than maxEntries entries: the caller then walks it with
// TFindFile, which reports the failure.
bool ReadFolderFacts(const QString& folder, std::size_t maxEntries, std::vector<sFolderEntryFacts>& entries);

// The entry's find record, as TFindFile fills it.
void MakeFindDataOf(const sFolderEntryFacts& entry, WIN32_FIND_DATAW& data);
