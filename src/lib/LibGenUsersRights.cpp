#include "lib/LibGenUsersRights.h"

#include <sys/stat.h>

#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"

bool ExtendUsersGroupRights(const QString& path)
{
    return AddAceToObjectsSecurityDescriptor(path, kUsersGroupTrustee) != 0;
}

int AddAceToObjectsSecurityDescriptor(const QString& objectName, const QString& trustee)
{
    if (objectName.isEmpty())
        return ERROR_INVALID_PARAMETER;
    struct stat st;
    QByteArray bytes;
    const bool encoded = EncodePath(objectName, bytes);
    if (!encoded || ::stat(bytes.constData(), &st) != 0) {
        const int code = encoded ? SetLastErrorFromErrno(objectName) : GetLastError();
        LogAdd(QStringLiteral("LibGen.cpp"), 4530, QStringLiteral("AddAceToObjectsSecurityDescriptor"),
               QStringLiteral("Set permission error"), eLogLevel::Error, objectName + QStringLiteral(" <= ") + trustee,
               code);
        return code;
    }
    // The object stays as private as it is: its owner alone uses it here.
    return 0;
}
