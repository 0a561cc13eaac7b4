#include "ui/Shutdown.h"

#include <QString>

#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/Logind.h"

namespace {

const QString kUnit = QStringLiteral("Shutdown");

} // namespace

void PowerAction(std::int32_t kind, std::function<void()> returned)
{
    eSystemPower action;
    switch (kind) {
    case 1: action = eSystemPower::PowerOff; break;
    case 2: action = eSystemPower::Hibernate; break;
    case 3: action = eSystemPower::Suspend; break;
    default:
        if (returned)
            returned();
        return;
    }
    RequestSystemPower(action, [kind, returned = std::move(returned)](const QString& error) {
        if (!error.isEmpty())
            LogAdd(kUnit, __LINE__, QStringLiteral("PowerAction"), QStringLiteral("Power action refused"),
                   eLogLevel::Warning, QStringLiteral("Kind %1\r\n").arg(kind) + error);
        if (returned)
            returned();
    });
}
