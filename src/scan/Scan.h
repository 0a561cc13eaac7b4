#pragma once

// A search: its criteria and parameters, read by every part of it, and the
// services its items reach through it. The scan engine builds the rest of it
// (status machine, pools, dispatcher) on this record.

#include <cstdint>
#include <atomic>
#include <functional>
#include <mutex>

#include <QString>

#include "scan/ScanCriteria.h"
#include "scan/ScanParams.h"
#include "scan/ScanSources.h"

// The content-hash algorithm code stored with a file's hash levels: 1 CRC-32,
// 2 CRC-64, 3 MurmurHash3, 4 xxHash for any other setting value.
std::int8_t HashAlgoCode(std::int32_t hashAlgoSetting);

struct sNewGroups;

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

    // A pool of the search reports a change of its status.
    virtual void OnGroupPoolChangeStatus(std::int32_t status);
    // Posts a message to the search's dispatcher; dropped without one.
    virtual void PostToDispatcher(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam);
    // Hands new groups to the search's page; takes ownership of the record.
    virtual void AddNewGroups(sNewGroups* groups);

    // The search's lock, held across nested calls.
    std::recursive_mutex CS;
    // Mirror of the main window's choice to hide empty groups.
    std::atomic<bool> AutoHideEmptyGroups{false};
    // Receivers until the status machine and dispatcher are attached.
    std::function<void(std::int32_t)> OnPoolStatus;
    std::function<void(std::uint32_t, std::intptr_t, std::intptr_t)> OnPost;
    std::function<void(sNewGroups*)> OnNewGroups;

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
