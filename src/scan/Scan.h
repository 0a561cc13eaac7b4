#pragma once

// A search: its criteria and parameters, read by every part of it, and the
// services its items reach through it. The scan engine builds the rest of it
// (status machine, pools, dispatcher) on this record.

#include <cstdint>
#include <functional>

#include <QString>

#include "scan/ScanCriteria.h"
#include "scan/ScanParams.h"
#include "scan/ScanSources.h"

// The content-hash algorithm code stored with a file's hash levels: 1 CRC-32,
// 2 CRC-64, 3 MurmurHash3, 4 xxHash for any other setting value.
std::int8_t HashAlgoCode(std::int32_t hashAlgoSetting);

class TScan
{
public:
    // Copies the criteria and parameters; the hash algorithm setting is read
    // here, once, for the whole search.
    TScan(const sCriteria& criteria, const sScanParams& params, std::int32_t hashAlgoSetting);
    virtual ~TScan() = default;
    TScan(const TScan&) = delete;
    TScan& operator=(const TScan&) = delete;

    // NumMaxThread, or the number of logical processors when it is 0.
    std::int32_t GetNumThreads() const;

    // Whether the volume that holds the path compares names without case;
    // by default the mount table read when the search is made.
    bool IsCaseFoldingPath(const QString& path) const;

    sCriteria Criteria;
    sScanParams Params;
    // The code of the search's content-hash algorithm (HashAlgoCode).
    std::int8_t HashAlgo = 4;
    // The search's portable devices; null when it has none.
    TWpd* Wpd = nullptr;
    // Opens an archive; without one no archive member can be reached.
    TZipFactory ZipFactory;
    // Replaces the volume query (tests, or a search that has its own).
    std::function<bool(const QString&)> CaseFoldingQuery;
};
