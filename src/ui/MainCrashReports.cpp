#include "ui/MainCrashReports.h"

#include <exception>

#include "devices/SysInfoSummary.h"
#include "lib/CharCrypt.h"
#include "lib/LibGenMarkers.h"
#include "platform/AnsiCodePage.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "startup/CrashFiles.h"
#include "startup/Http.h"
#include "startup/Settings.h"

namespace {

const QString kUnit = QStringLiteral("Main");

// What the program and its web service agree on.
constexpr auto kAppliCrashPath = CharCrypt::ScrambleConst("vrx/crash", 0x3A);
constexpr auto kThreadCrashPath = CharCrypt::ScrambleConst("vrx/threadcrash", 0xB7);
constexpr auto kVersionTag = CharCrypt::ScrambleConst("<cv>", 0x12);
constexpr auto kWidthTag = CharCrypt::ScrambleConst("<cw>", 0x8D);
constexpr auto kComputerTag = CharCrypt::ScrambleConst("<cc>", 0x64);
constexpr auto kLastScanTag = CharCrypt::ScrambleConst("<cl>", 0xE1);
constexpr auto kFilesTag = CharCrypt::ScrambleConst("<cf>", 0x29);
constexpr auto kDescriptionTag = CharCrypt::ScrambleConst("<cd>", 0xC5);

// One field in the client's 8-bit form.
QString Field(const QString& value, const QString& tag)
{
    const QByteArray bytes = StringToAnsi(EncloseInTag(value, tag));
    return AnsiToString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The three fields both reports begin with.
QString CommonFields(const sCrashReportTags& tags)
{
    const TSettings& s = gSettings;
    const sRunCounters counters{s.NumStarts.load(), s.NumAppliCr.load(), s.NumThreadCr.load()};
    return Field(QStringLiteral(QUENLOWE_VERSION_TEXT), tags.version) + Field(BuildWidthText(), tags.width)
           + Field(GetComputerSummaryShort(counters), tags.computer);
}

bool ReportsWanted()
{
    return gSettings.AS2S.load() != 0 && gSettings.SC2S.load() != 0;
}

const QString kWillBeSent = QStringLiteral("An event will be sent to Server!");
const QString kHasBeenSent = QStringLiteral("An event has been sent to Server!");

THttp& Client(int line, const QString& function)
{
    if (gHttp == nullptr)
        throw ExceptionEx(kUnit, line, function, QStringLiteral("No web client"), eLogLevel::Warning, QString(), -1);
    return *gHttp;
}

} // namespace

sCrashReportTags CrashReportTags()
{
    return {CharCrypt::DecodeText(kVersionTag.data()),  CharCrypt::DecodeText(kWidthTag.data()), CharCrypt::DecodeText(kComputerTag.data()),
            CharCrypt::DecodeText(kLastScanTag.data()), CharCrypt::DecodeText(kFilesTag.data()), CharCrypt::DecodeText(kDescriptionTag.data())};
}

QString AppliCrashReportPath()
{
    return CharCrypt::DecodeText(kAppliCrashPath.data());
}

QString ThreadCrashReportPath()
{
    return CharCrypt::DecodeText(kThreadCrashPath.data());
}

QString BuildWidthText()
{
    return sizeof(void*) == 8 ? QStringLiteral("x64") : QStringLiteral("x32");
}

QString ReducedCrashDescription(const QString& description)
{
    // The size part the search appends; a path of its own may hold tabs.
    QString path = description;
    const qsizetype size = description.lastIndexOf(QStringLiteral("\tSize="));
    if (size >= 0)
        path.truncate(size);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

QString AppliCrashReport(std::int32_t detail)
{
    const sCrashReportTags tags = CrashReportTags();
    QString report = CommonFields(tags) + Field(GetLastScanParams(), tags.lastScan);
    if (detail == 1)
        report += Field(gCrashFiles != nullptr ? gCrashFiles->GetReport(false, true) : QString(), tags.files);
    return report;
}

QString ThreadCrashReport(const QString& description, std::int32_t detail)
{
    const sCrashReportTags tags = CrashReportTags();
    return CommonFields(tags)
           + Field(detail == 1 ? description : ReducedCrashDescription(description), tags.description);
}

void SendAppliCrashEventToServer()
{
    if (!ReportsWanted())
        return;
    const QString function = QStringLiteral("SendAppliCrashEventToServer");
    LogAdd(kUnit, __LINE__, function, kWillBeSent, eLogLevel::Info);
    const QString report = AppliCrashReport(gSettings.SC2S.load());
    // The window is built meanwhile. Whatever the service answers: the
    // client logs it.
    Client(__LINE__, function)
        .Request(AppliCrashReportPath(), THttp::ServiceKey(), true, {report}, nullptr,
                 [function](std::int32_t, const QString&) {
                     LogAdd(kUnit, __LINE__, function, kHasBeenSent, eLogLevel::Info);
                 });
}

TCrashReporter::~TCrashReporter()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(lock_);
        closing_ = true;
        threads.swap(threads_);
    }
    for (std::thread& thread : threads)
        thread.join();
}

void TCrashReporter::SendThreadCrashEventToServer(const QString& description)
{
    const QString function = QStringLiteral("SendThreadCrashEventToServer");
    try {
        IncThreadCrashCount();
    } catch (const ExceptionEx& e) {
        LogAdd(kUnit, __LINE__, function, e.Message, eLogLevel::Error, e.Details);
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, function, e, eLogLevel::Error);
    }
    if (!ReportsWanted())
        return;
    const std::int32_t detail = gSettings.SC2S.load();
    LogAdd(kUnit, __LINE__, function, kWillBeSent, eLogLevel::Info);
    std::lock_guard<std::mutex> guard(lock_);
    if (closing_)
        return;
    threads_.emplace_back([this, description, detail] { Send(description, detail); });
}

void TCrashReporter::Send(const QString& description, std::int32_t detail)
{
    const QString function = QStringLiteral("SendThreadCrashEventToServer");
    try {
        std::lock_guard<std::mutex> turn(sendLock_);
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (closing_) {
                LogAdd(kUnit, __LINE__, function, QStringLiteral("Event not sent: the program is closing"),
                       eLogLevel::Warning, description);
                return;
            }
        }
        const QString report = ThreadCrashReport(description, detail);
        Client(__LINE__, function).Send(ThreadCrashReportPath(), THttp::ServiceKey(), true, {report});
        LogAdd(kUnit, __LINE__, function, kHasBeenSent, eLogLevel::Info);
    } catch (const ExceptionEx& e) {
        LogAdd(kUnit, __LINE__, function, e.Message, eLogLevel::Error, e.Details);
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, function, e, eLogLevel::Error);
    } catch (...) {
        LogAdd(kUnit, __LINE__, function, QStringLiteral("Event not sent"), eLogLevel::Error);
    }
}
