#pragma once

// The keys the user orders and highlights the results by, and the entry of
// the grid's popup menu that chooses each: the item orders (Order >
// Duplicates; the keys of TScanItem::CompareByOrder), the group orders
// (Order > Groups; TGroupOrder) and the highlight criteria (Highlight
// subgroups; TGroupItems::HighlightSubgroups). A signed order's magnitude
// is its key. The menu's commands and its marks both read the tables
// below, so an entry and its key are written once.

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace eItemOrder {
enum : std::int32_t {
    ByPathName = 1,
    ByName,
    ByDate,
    BySize,
    ByExtension,
    ByQuality,
    ByDimensions,
    ByBitrate,
    ByRate,
    ByDuration,
    ByMetaDate,
    ByTitle,
    ByAlbum,
    ByArtist,
    ByGenre,
    ByYear,
    ByDevice,
};
}

namespace eGroupOrder {
enum : std::int32_t {
    ByCount = 1,
    ByVolume,
    ByMasterSize,
    ByMediaType,
    ByMasterName,
    ByDimensions,
    ByMetaDate,
    ByTitle,
    ByAlbum,
    ByArtist,
    ByGenre,
    ByYear,
    ByDevice,
};
}

namespace eHighlight {
enum : std::int32_t {
    None = 0, // every highlight taken off
    SamePath,
    SameName, // the name without its extension
    SameDate,
    SameSize,
    SameExtension,
    SameNameAndExtension,
    SameContent,
    SameDimension,
    SameDuration,
    SameCodec,
    SameRate,
    SameBitrate,
    Selection, // the selected files in a colour of their own
};
}

// A menu entry by its name ("miOrderItemsBySize") with the key it chooses.
struct sKeyedEntry
{
    std::int32_t Key;
    const char* Name;
};

inline constexpr sKeyedEntry kItemOrderEntries[] = {
    {eItemOrder::ByPathName, "miOrderItemsByPathName"},
    {eItemOrder::ByName, "miOrderItemsByName"},
    {eItemOrder::ByDate, "miOrderItemsByDate"},
    {eItemOrder::BySize, "miOrderItemsBySize"},
    {eItemOrder::ByExtension, "miOrderItemsByExt"},
    {eItemOrder::ByQuality, "miOrderItemsByQuality"},
    {eItemOrder::ByDimensions, "miOrderItemsByDimensions"},
    {eItemOrder::ByBitrate, "miOrderItemsByBitrate"},
    {eItemOrder::ByRate, "miOrderItemsByRate"},
    {eItemOrder::ByDuration, "miOrderItemsByDuration"},
    {eItemOrder::ByMetaDate, "miOrderItemsByMetaDate"},
    {eItemOrder::ByTitle, "miOrderItemsByTitle"},
    {eItemOrder::ByAlbum, "miOrderItemsByAlbum"},
    {eItemOrder::ByArtist, "miOrderItemsByArtist"},
    {eItemOrder::ByGenre, "miOrderItemsByGenre"},
    {eItemOrder::ByYear, "miOrderItemsByYear"},
    {eItemOrder::ByDevice, "miOrderItemsByDevice"},
};

inline constexpr sKeyedEntry kGroupOrderEntries[] = {
    {eGroupOrder::ByCount, "miOrderGroupsByCount"},
    {eGroupOrder::ByVolume, "miOrderGroupsByVolume"},
    {eGroupOrder::ByMasterSize, "miOrderGroupsByMasterSize"},
    {eGroupOrder::ByMediaType, "miOrderGroupsByMediaType"},
    {eGroupOrder::ByMasterName, "miOrderGroupsByMasterName"},
    {eGroupOrder::ByDimensions, "miOrderGroupsByDimensions"},
    {eGroupOrder::ByMetaDate, "miOrderGroupsByMetaDate"},
    {eGroupOrder::ByTitle, "miOrderGroupsByTitle"},
    {eGroupOrder::ByAlbum, "miOrderGroupsByAlbum"},
    {eGroupOrder::ByArtist, "miOrderGroupsByArtist"},
    {eGroupOrder::ByGenre, "miOrderGroupsByGenre"},
    {eGroupOrder::ByYear, "miOrderGroupsByYear"},
    {eGroupOrder::ByDevice, "miOrderGroupsByDevice"},
};

// The criteria entries; the colours of Selection and Cancel have their own.
inline constexpr sKeyedEntry kHighlightEntries[] = {
    {eHighlight::SamePath, "miHlSamePath"},
    {eHighlight::SameName, "miHlSameName"},
    {eHighlight::SameDate, "miHlSameDate"},
    {eHighlight::SameSize, "miHlSameSize"},
    {eHighlight::SameExtension, "miHlSameExt"},
    {eHighlight::SameNameAndExtension, "miHlSameNameExt"},
    {eHighlight::SameContent, "miHlSameContent"},
    {eHighlight::SameDimension, "miHlSameDimension"},
    {eHighlight::SameDuration, "miHlSameDuration"},
    {eHighlight::SameCodec, "miHlSameCodec"},
    {eHighlight::SameRate, "miHlSameRate"},
    {eHighlight::SameBitrate, "miHlSameBitrate"},
};

// Each table lists its keys from 1, each once, in order: the keys of an
// order are 1 to its count.
constexpr bool KeysFromOne(const sKeyedEntry* entries, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (entries[i].Key != std::int32_t(i + 1))
            return false;
    return true;
}
static_assert(KeysFromOne(kItemOrderEntries, std::size(kItemOrderEntries))
              && KeysFromOne(kGroupOrderEntries, std::size(kGroupOrderEntries))
              && KeysFromOne(kHighlightEntries, std::size(kHighlightEntries)));
inline constexpr std::int32_t kItemOrderKeys = std::int32_t(std::size(kItemOrderEntries));
inline constexpr std::int32_t kGroupOrderKeys = std::int32_t(std::size(kGroupOrderEntries));
static_assert(kItemOrderKeys == eItemOrder::ByDevice && kGroupOrderKeys == eGroupOrder::ByDevice
              && std::int32_t(std::size(kHighlightEntries)) + 1 == eHighlight::Selection);
