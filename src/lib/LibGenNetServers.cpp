#include "lib/LibGenNetServers.h"

#include <memory>
#include <vector>

#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"

namespace {
const QString kUnit = QStringLiteral("LibGen.cpp");
} // namespace

void GetServerEnum(QStringList& list)
{
    LogAdd(kUnit, 846, QStringLiteral("GetServerEnum"), QStringLiteral("GetServerEnum"), eLogLevel::Verbose);
    WNetServerEnum(nullptr, list);
}

int WNetServerEnum(const NETRESOURCE* parent, QStringList& list)
{
    std::unique_ptr<TNetEnum> enumeration;
    if (const int opened = NetProvider().OpenEnum(parent, enumeration); opened != ERROR_SUCCESS || !enumeration) {
        LogAdd(kUnit, 776, QStringLiteral("WNetServerEnum"), QStringLiteral("WNetServerEnum failed!"), eLogLevel::Error,
               GetWNetErrorText(QString()), opened != ERROR_SUCCESS ? opened : ERROR_INVALID_HANDLE);
        return 0;
    }
    std::vector<NETRESOURCE> entries;
    int code = ERROR_SUCCESS;
    while ((code = enumeration->Next(entries)) == ERROR_SUCCESS) {
        for (const NETRESOURCE& entry : entries) {
            if (entry.dwDisplayType == RESOURCEDISPLAYTYPE_SERVER)
                list.append(entry.remoteName);
            if ((entry.dwUsage & RESOURCEUSAGE_CONTAINER) != 0)
                WNetServerEnum(&entry, list);
        }
    }
    if (code != ERROR_NO_MORE_ITEMS)
        LogAdd(kUnit, 823, QStringLiteral("WNetServerEnum"), QStringLiteral("WNetServerEnum failed!"), eLogLevel::Error,
               GetWNetErrorText(QString()), code);
    if (const int closed = enumeration->Close(); closed != ERROR_SUCCESS) {
        LogAdd(kUnit, 832, QStringLiteral("WNetServerEnum"), QStringLiteral("WNetServerEnum failed!"), eLogLevel::Error,
               GetWNetErrorText(QString()), closed);
        return 0;
    }
    return 1;
}

QString GetWNetErrorText(const QString& text)
{
    int code = 0;
    QString error;
    QString provider;
    if (!NetProvider().GetLastError(code, error, provider))
        return text;
    return QStringLiteral("WNet error=") + QString::number(code) + QStringLiteral(". ") + error + QStringLiteral(" | ")
           + provider;
}
