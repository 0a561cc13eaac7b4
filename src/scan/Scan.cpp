#include "scan/Scan.h"

#include "devices/SysInfoVolumes.h"
#include "platform/VolumeQuery.h"
#include "scan/GroupPool.h"

std::int8_t HashAlgoCode(std::int32_t hashAlgoSetting)
{
    return hashAlgoSetting >= 1 && hashAlgoSetting <= 3 ? std::int8_t(hashAlgoSetting) : std::int8_t(4);
}

TScan::TScan(const sCriteria& criteria, const sScanParams& params, std::int32_t hashAlgoSetting)
    : Criteria(criteria)
    , Params(params)
    , HashAlgo(HashAlgoCode(hashAlgoSetting))
{
    TCaseFoldingVolumes volumes;
    CaseFoldingQuery = [volumes](const QString& path) { return volumes.IsCaseFolding(path); };
}

std::int32_t TScan::GetNumThreads() const
{
    return Params.NumMaxThread != 0 ? Params.NumMaxThread : GetNumLogicalProcessors();
}

bool TScan::IsCaseFoldingPath(const QString& path) const
{
    return CaseFoldingQuery ? CaseFoldingQuery(path) : false;
}

TGroupPool::TGroupPool(TScan* scan, std::int32_t mediaKind)
    : scan(scan)
    , mediaKind(mediaKind)
{
    if (scan != nullptr)
        if (const QString* set = scan->Criteria.GetMetadataExtensions(mediaKind))
            metadataExtensions = *set;
}

bool TGroupPool::HasMetadataExtension(const QString& extension) const
{
    if (metadataExtensions.isEmpty() || extension.isEmpty())
        return false;
    // Members are each followed by "|": match whole members only.
    return (u'|' + metadataExtensions).contains(u'|' + extension + u'|');
}
