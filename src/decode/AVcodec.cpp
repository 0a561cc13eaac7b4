#include "decode/AVcodec.h"

#include "lib/LibSpec.h"

QString GetAVcodecDllDir(bool alternative)
{
    const QString version = QStringLiteral(QUENLOWE_VERSION_TEXT);
    if (alternative)
        return GetWorkingDir() + QStringLiteral("/Exe/") + version + QStringLiteral("/AVC/x32/w7+");
    return GetUserTempDir() + QLatin1Char('/') + version + QStringLiteral("/x32/w7+");
}

