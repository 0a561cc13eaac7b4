#include "scan/Scan.h"

#include "devices/SysInfoVolumes.h"
#include "platform/VolumeQuery.h"
#include "scan/GroupItems.h"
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

void TScan::OnGroupPoolChangeStatus(std::int32_t status)
{
    if (OnPoolStatus)
        OnPoolStatus(status);
}

void TScan::PostToDispatcher(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam)
{
    if (OnPost)
        OnPost(message, wParam, lParam);
}

void TScan::AddNewGroups(sNewGroups* groups)
{
    if (OnNewGroups)
        OnNewGroups(groups);
    delete groups;
}
