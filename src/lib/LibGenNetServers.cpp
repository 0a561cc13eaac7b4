#include "lib/LibGenNetServers.h"

#include <memory>
#include <vector>

#include "app/LogLevels.h"
#include "app/Logs.h"
#include "platform/WinError.h"

namespace {

void LogEnumFailure(int line, int code)
{
    if (TLogs* logs = gLogs)
        logs->Add(QStringLiteral("LibGen.cpp"), line, QStringLiteral("WNetServerEnum"),
                  QStringLiteral("WNetServerEnum failed!"), eLogLevel::Error, GetWNetErrorText(QString()), code,
                  false);
}

} // namespace

void GetServerEnum(QStringList& list)
{
    if (TLogs* logs = gLogs)
        logs->Add(QStringLiteral("LibGen.cpp"), 846, QStringLiteral("GetServerEnum"), QStringLiteral("GetServerEnum"),
                  eLogLevel::Verbose, QString(), -1, false);
    WNetServerEnum(nullptr, list);
}

int WNetServerEnum(const NETRESOURCE* parent, QStringList& list)
{
    std::unique_ptr<TNetEnum> enumeration;
    if (const int opened = NetProvider().OpenEnum(parent, enumeration); opened != ERROR_SUCCESS || !enumeration) {
        LogEnumFailure(776, opened != ERROR_SUCCESS ? opened : ERROR_INVALID_HANDLE);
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
        LogEnumFailure(823, code);
    if (const int closed = enumeration->Close(); closed != ERROR_SUCCESS) {
        LogEnumFailure(832, closed);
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
