#include "lib/LibGenSysMessages.h"

#include <exception>

#include "lib/TimerEx.h"
#include "platform/WinError.h"

QString GetSystemErrorText(int errorCode, int languageId)
{
    // The platform layer keeps one set of texts, in English: every language
    // asked for falls back to it, as the system falls back to its own.
    Q_UNUSED(languageId);
    QString text = WinErrorText(errorCode);
    if (text == QStringLiteral("Unknown error ") + QString::number(errorCode))
        return {};
    if (text.size() > 1 && text.endsWith(QStringLiteral("\r\n")))
        text.chop(2);
    return text;
}

bool PostMessageDelayed(HWND window, unsigned msg, WPARAM wParam, LPARAM lParam, int delayMs)
{
    if (delayMs <= 0)
        return PostMessage(window, msg, wParam, lParam);
    try {
        auto* timer = new TTimerEx(0, static_cast<std::uint32_t>(delayMs), true);
        timer->SetTargetWindow(window, msg, wParam, lParam);
        timer->Start(); // from here on the timer belongs to its thread
    } catch (const std::exception&) { // no thread or no memory
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return true;
}
