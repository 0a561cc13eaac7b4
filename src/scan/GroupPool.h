#pragma once

// A comparison pool of a search and its per-device work pools, as far as the
// scan items read them: the search, the media kind, the metadata extension
// set, and the content-hash coverage settings of the pool's kind.

#include <cstdint>

#include <QString>

class TScan;

class TGroupPool
{
public:
    // Takes the kind's metadata extension set from the search's criteria.
    TGroupPool(TScan* scan, std::int32_t mediaKind);
    virtual ~TGroupPool() = default;
    TGroupPool(const TGroupPool&) = delete;
    TGroupPool& operator=(const TGroupPool&) = delete;

    // The lower-cased extension (with its dot) belongs to the pool's metadata
    // extension set; false when the pool has none.
    bool HasMetadataExtension(const QString& extension) const;
    bool HasMetadataExtensionSet() const { return !metadataExtensions.isEmpty(); }

    TScan* scan;
    std::int32_t mediaKind; // 0 identical files, 1 image, 2 video, 3 audio
    QString metadataExtensions;
    // Copies of the settings FileSizeThreshold_1, Coverage100_1,
    // FileSizeThreshold_2, Coverage100_2 and the kind's extension list.
    std::int32_t fileSizeThreshold1 = 0;
    std::int32_t coverage1 = 100;
    std::int32_t fileSizeThreshold2 = 0;
    std::int32_t coverage2 = 100;
    QString coverageExtensions;
};

// The work pool of one physical device inside a comparison pool.
class TGroopPoolDevice
{
public:
    explicit TGroopPoolDevice(TGroupPool* pool) : pool(pool) {}
    virtual ~TGroopPoolDevice() = default;
    TGroopPoolDevice(const TGroopPoolDevice&) = delete;
    TGroopPoolDevice& operator=(const TGroopPoolDevice&) = delete;

    TGroupPool* pool;
};
