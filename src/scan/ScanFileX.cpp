#include "scan/ScanFileX.h"

#include <exception>

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "scan/ContentHash.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

const QString kUnit = QStringLiteral("ScanFileX");

} // namespace

bool Test2Items(TScanItem* a, TScanItem* b, const std::atomic<bool>* cancel)
{
    try {
        if (TScanItem::IsSameFile(a, b))
            return false;
        if (!TScanItem::TestPropertiesCriteria(a, b) || !TScanItem::TestMetadataCriteria(a, b))
            return false;
        const TScan* scan = a->Scan();
        if (scan == nullptr)
            return true;
        if (scan->Criteria.bModeMediaInModeFileX && !TScanItem::TestMediaInfo(a, b))
            return false;
        if (scan->Criteria.bCompareContentWithSameCRC2)
            return CompareContent(a, b, 100, cancel);
        return true;
    } catch (const ExceptionEx& e) {
        LogAdd(e);
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, QStringLiteral("Test2Items"), e, eLogLevel::Error);
    } catch (...) {
        LogAdd(kUnit, __LINE__, QStringLiteral("Test2Items"), QStringLiteral("Exception ..."), eLogLevel::Error);
    }
    return false;
}
