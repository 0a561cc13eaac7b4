#include "decode/MMF.h"

#include <QString>

#include "decode/AVcodec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

std::atomic<std::int32_t> MFStartupState{0};

std::int32_t MFStartup()
{
    if (IsAVcodecUsable()) {
        MFStartupState = 1;
        return 1;
    }
    LogAdd(QStringLiteral("MMF"), __LINE__, QStringLiteral("MFStartup"), QStringLiteral("MMF: MFStartup failed!"),
           eLogLevel::Warning);
    MFStartupState = -1;
    return -1;
}

void MFShutdownOnce()
{
    // Nothing to stop on this system: the libraries stay loaded until the
    // main window frees them.
    MFStartupState = 0;
}
