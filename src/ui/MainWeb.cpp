// The main window's first activation: the update check with its dialog, the
// installation statistic and the timers of the network discovery.

#include "ui/MainWeb.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QEvent>

#include "lib/CharCrypt.h"
#include "lib/LibClassPackedDate.h"
#include "lib/LibGenMarkers.h"
#include "lib/LibGenProgramHelpers.h"
#include "lib/LibGenSysMessages.h"
#include "lib/TimerEx.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinTime.h"
#include "startup/Http.h"
#include "startup/InitExe.h"
#include "startup/Settings.h"
#include "ui/Main.h"
#include "ui/NewVersion.h"

namespace {

const QString kUnit = QStringLiteral("Main");

// What the program and its web service agree on.
constexpr auto kUpdateCheckPath = CharCrypt::ScrambleConst("vrx/update", 0x4B);
constexpr auto kAvailabilityMarker = CharCrypt::ScrambleConst("<qa>", 0x9E);
constexpr auto kVersionMarker = CharCrypt::ScrambleConst("<qv>", 0x27);
constexpr auto kStatisticPath = CharCrypt::ScrambleConst("vrx/install", 0xD4);
constexpr auto kStatisticTag = CharCrypt::ScrambleConst("<qi>", 0x61);

// The one discovery check after the first activation.
constexpr int kScanOnStartDelayMs = 4000;

bool IsLater(const TMajorMinor& a, const TMajorMinor& b)
{
    return a.major > b.major || (a.major == b.major && a.minor > b.minor);
}

// The work of a step, or of its answer: a failure (an answer without its
// fields, a version that is no number) is logged with the step's name and
// ends that work alone.
template <class F>
void StepWork(int line, const QString& function, F&& work)
{
    try {
        work();
    } catch (const ExceptionEx& e) {
        LogAdd(kUnit, line, function, e.Message, eLogLevel::Warning,
               e.SourceFile + QLatin1Char(':') + QString::number(e.Line) + QLatin1Char(' ') + e.Function
                   + (e.Details.isEmpty() ? QString() : QStringLiteral("\r\n") + e.Details));
    } catch (const std::exception& e) {
        LogAdd(kUnit, line, function, e, eLogLevel::Warning);
    }
}

// A numbered step of the first activation; the next step runs whatever
// this one's work did.
template <class F>
void ActivationStep(int line, const QString& function, F&& work)
{
    ++InitStepCount;
    LogAdd(kUnit, line, function, QStringLiteral("Begin Step ") + QString::number(InitStepCount), eLogLevel::Init);
    StepWork(line, function, std::forward<F>(work));
    LogAdd(kUnit, line, function, QStringLiteral("End Step ") + QString::number(InitStepCount), eLogLevel::Init);
}

THttp& Http(int line, const QString& function)
{
    if (gHttp == nullptr)
        throw ExceptionEx(kUnit, line, function, QStringLiteral("No web client"), eLogLevel::Warning, QString(), -1);
    return *gHttp;
}

} // namespace

QString UpdateCheckPath()
{
    return CharCrypt::DecodeText(kUpdateCheckPath.data());
}

QString UpdateAvailabilityMarker()
{
    return CharCrypt::DecodeText(kAvailabilityMarker.data());
}

QString UpdateVersionMarker()
{
    return CharCrypt::DecodeText(kVersionMarker.data());
}

QString StatisticPath()
{
    return CharCrypt::DecodeText(kStatisticPath.data());
}

QString StatisticTag()
{
    return CharCrypt::DecodeText(kStatisticTag.data());
}

bool TfMain::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        // Out of the toolkit's activation handling: the update check may
        // open a modal dialog, which activates another window.
        QMetaObject::invokeMethod(this, [this] { FormActivate(); }, Qt::QueuedConnection);
    } else if (event->type() == QEvent::Show) {
        FormShow();
    }
    return TfMainForm::event(event);
}

void TfMain::FormShow()
{
}

void TfMain::FormActivate()
{
    if (gSettings.AS2S.load() == 0 || FirstActivationDone)
        return;
    FirstActivationDone = true;
    CheckNewVersion(false);
    StatNewVrxInstall(false);
    PrepareNetServStep2();
}

std::uint32_t TfMain::UnixNow() const
{
    if (UnixClock)
        return UnixClock();
    SYSTEMTIME now;
    if (!FileTimeToSystemTime(UInt64ToFileTime(GetSystemTimeAsFileTime()), now))
        return 0;
    return SystemTimeToUnixTime(now);
}

void TfMain::CheckNewVersion(bool force)
{
    const QString function = QStringLiteral("CheckNewVersion");
    ActivationStep(__LINE__, function, [&] {
        TSettings& s = gSettings;
        const std::uint32_t now = UnixNow();
        if (!force) {
            if (s.NumStarts.load() <= 2 || !cbCheckNewVersion->isChecked())
                return;
            // Unsigned: a stored time after now makes the check due as well.
            if (std::uint32_t(now - s.LastCheckUpdate.load()) <= kUpdateCheckPeriod)
                return;
        }
        // Whatever the answer, the next check is five days away.
        s.LastCheckUpdate = now;
        THttp& http = Http(__LINE__, function);
        ++WebRequestsPending;
        http.Request(UpdateCheckPath(), QByteArray(), false, {}, this,
                     [this](std::int32_t result, const QString& answer) {
                         OnUpdateCheckAnswer(result, answer);
                         --WebRequestsPending;
                     });
    });
}

void TfMain::OnUpdateCheckAnswer(std::int32_t result, const QString& answer)
{
    if (result != THttp::kAccepted)
        return;
    StepWork(__LINE__, QStringLiteral("CheckNewVersion"), [&] {
        TSettings& s = gSettings;
        const TMajorMinor current = ParseMajorMinor(QByteArrayLiteral(QUENLOWE_VERSION_TEXT));
        const QString available = ExtractValueStr(answer, UpdateAvailabilityMarker());
        const QString version = ExtractValueStr(answer, UpdateVersionMarker());
        if (available == QLatin1String("0"))
            return;
        const TMajorMinor offered = ParseMajorMinor(version.toUtf8());
        const TMajorMinor announced = ParseMajorMinor(s.LastCheckUpdateVersion.Get().toUtf8());
        if (!IsLater(offered, announced) || !IsLater(offered, current))
            return;
        // Remembered first: the same version is announced once.
        s.LastCheckUpdateVersion = version;
        if (NewVersionDialog)
            NewVersionDialog(version);
        else
            ShowNewVersion(version);
    });
}

void TfMain::StatNewVrxInstall(bool force)
{
    if (gSettings.AS2S.load() == 0)
        return;
    const QString function = QStringLiteral("StatNewVrxInstall");
    ActivationStep(__LINE__, function, [&] {
        if (!force && gSettings.NumStarts.load() != 3)
            return;
        const QString value = EncloseInTag(QStringLiteral(QUENLOWE_VERSION_TEXT), StatisticTag());
        // Sent once: whatever comes back, nothing is retried.
        THttp& http = Http(__LINE__, function);
        ++WebRequestsPending;
        http.Request(StatisticPath(), THttp::ServiceKey(), false, {value}, this,
                     [this](std::int32_t, const QString&) { --WebRequestsPending; });
    });
}

void TfMain::PrepareNetServStep2()
{
    ActivationStep(__LINE__, QStringLiteral("PrepareNetServStep2"), [&] {
        const TSettings& s = gSettings;
        if (s.ScanOnStart.load() != 0) {
            if (DelayedPost)
                DelayedPost(Handle(), ::WM_NetworkIdleCheck, 0, 0, kScanOnStartDelayMs);
            else
                PostMessageDelayed(Handle(), ::WM_NetworkIdleCheck, 0, 0, kScanOnStartDelayMs);
        }
        // A negative period is none; a period too long for the timer is
        // its longest.
        const std::int64_t period = s.PeriodDiscov.load();
        if (period > 0 && NetServTimer == nullptr) {
            const auto interval = std::uint32_t(std::min<std::int64_t>(period * 1000, TTimerEx::kInfinite - 1));
            auto* timer = new TTimerEx(2, interval, true);
            timer->SetTargetControl(window_, ::WM_NetworkIdleCheck, 0, 0);
            timer->Start();
            NetServTimer = timer;
        }
    });
}
