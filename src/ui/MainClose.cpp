// Closing the main window: the question while searches are open, then the
// end of every search, the kept controls saved and the cache folders purged.

#include <cmath>
#include <exception>
#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "devices/NetworkServers.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibGenProgramHelpers.h"
#include "lib/LibSpec.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "scan/ScanMessages.h"
#include "scan/ScansManager.h"
#include "startup/CommandLine.h"
#include "startup/Settings.h"
#include "ui/Main.h"
#include "ui/MainControls.h"

namespace {

const QString kUnit = QStringLiteral("Main");

// Runs one step of the close; a failure is logged and the close goes on, so
// the window can always close.
template <class F>
void CloseStep(int line, const QString& function, F&& step)
{
    try {
        step();
    } catch (const ExceptionEx& e) {
        LogAdd(e);
    } catch (const std::exception& e) {
        LogAdd(kUnit, line, function, e, eLogLevel::Error);
    }
}

// The days of the purge edit: 0 (no purge by age) for anything but one to
// four digits.
std::int64_t PurgeDays(const QString& text)
{
    if (text.isEmpty() || text.size() > 4)
        return 0;
    std::int64_t days = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        days = days * 10 + (c.unicode() - u'0');
    }
    return days;
}

} // namespace

bool TfMain::FormCloseQuery()
{
    bool canClose = true;
    // A run started with a profile is unattended, and an end requested by
    // the session is no question: neither asks.
    if (!EndRequested && gCommandLineParams.Profile.isEmpty() && ScansManager != nullptr
        && ScansManager->GetScanCount(true) > 0 && cbConfimationQuitWhenResults->isChecked()) {
        canClose = ShowMsgDlg(GetLangText1(10121, QStringLiteral("Quenlowe")), eMsgDlgKind::Confirmation) == mrYes;
    }
    CloseAccepted = canClose;
    // Network discovery stops for good, before the searches close, only
    // when the program really closes: a declined close keeps it running.
    if (canClose) {
        if (gNetworkServers != nullptr)
            gNetworkServers->Stop();
        LogAdd(kUnit, __LINE__, QStringLiteral("FormCloseQuery"), QStringLiteral("VRX closing"), eLogLevel::Info);
    }
    return canClose;
}

void TfMain::EndUnattendedRun(int code)
{
    SetRunFailure(gCommandLineParams, code);
    if (CloseAccepted || unattendedEndPosted_)
        return;
    unattendedEndPosted_ = true;
    LogAdd(kUnit, __LINE__, QStringLiteral("EndUnattendedRun"), QStringLiteral("Unattended run ended"),
           eLogLevel::Warning, QStringLiteral("ExitCode=") + QString::number(UnattendedExitCode(gCommandLineParams)));
    PostMessage(Handle(), WM_CloseMainWindow, 0, 0);
}

void TfMain::FormClose()
{
    const QString function = QStringLiteral("FormClose");
    CloseStep(__LINE__, function, [this] {
        if (ScanPages != nullptr)
            ScanPages->CloseAll();
        else if (ScansManager != nullptr)
            ScansManager->CloseAll();
    });
    CloseStep(__LINE__, function, [this] { KeepGeometry(); });
    CloseStep(__LINE__, function, [this] { RegistrySaveStep2(*this); });
    CloseStep(__LINE__, function, [this] { PurgeFilesInCache(); });
}

void TfMain::PurgeFilesInCache()
{
    const QString function = QStringLiteral("PurgeFilesInCache");
    LogAdd(kUnit, __LINE__, function, QStringLiteral("Begin"), eLogLevel::Init);

    constexpr std::uint64_t kNoBound = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    // An edit without a number sets no limit of its kind.
    bool ok = false;
    const int size = leAutoPurgeCacheFileSize->text().toInt(&ok);
    std::uint64_t sizeLimit = kNoBound;
    if (ok) {
        const double bytes = double(size) * std::pow(1024.0, cbAutoPurgeCacheFileSize->currentIndex());
        sizeLimit = bytes <= 0 ? 0 : bytes >= double(kNoBound) ? kNoBound : std::uint64_t(std::int64_t(bytes));
    }
    // The edit counts days, four digits at most; a text of anything else
    // (set by code, not typed) purges nothing by age, and the limit never
    // passes the start of file time.
    const std::int64_t n = PurgeDays(leAutoPurgeCacheFileDays->text());
    std::uint64_t ageLimit = 0;
    if (n != 0) {
        const std::uint64_t now = NowAsFileTime(true);
        const std::uint64_t age = std::uint64_t(SecondsToFileTimeTicks(n * 86400));
        ageLimit = now > age ? now - age : 0;
    }

    const auto purge = [ageLimit](const QString& folder, std::uint64_t sizeBound) {
        // A folder that cannot be listed is logged by the deletion and left.
        DeleteFilesFromDir(GetCacheDir(folder), sizeBound, ageLimit, false, true, true);
    };
    purge(QStringLiteral("THUMB/Image"), sizeLimit);
    purge(QStringLiteral("THUMB/Audio"), sizeLimit);
    if (n != 0) {
        purge(QStringLiteral("ZIP"), kNoBound);
        purge(QStringLiteral("WPD"), kNoBound);
    }
    purge(QStringLiteral("Player"), std::uint64_t(std::int64_t(gSettings.IPCS.load())));

    LogAdd(kUnit, __LINE__, function, QStringLiteral("End"), eLogLevel::Init);
}
