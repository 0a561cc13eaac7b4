#include "app/QtMessages.h"

#include <mutex>
#include <vector>

#include <QtGlobal>
#include <QString>

#include "app/MsgDlg.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/StandardError.h"

namespace {

struct sKept
{
    QString category;
    int level;
    QString text;
    QString details;
};

// Messages before the log was open, the first ones of them.
constexpr std::size_t kMostKept = 64;

std::mutex gLock; // guards the two below
QtMessageHandler gPrevious = nullptr;
bool gInstalled = false;
std::vector<sKept> gKept;
thread_local bool tInside = false;

int LevelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return eLogLevel::Verbose;
    case QtInfoMsg: return eLogLevel::Info;
    case QtWarningMsg: return eLogLevel::Warning;
    case QtCriticalMsg:
    case QtFatalMsg: return eLogLevel::Error;
    }
    return eLogLevel::Warning;
}

void Log(const sKept& kept)
{
    LogAdd(QStringLiteral("Qt"), 0, kept.category, kept.text, kept.level, kept.details);
}

void ToLog(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (tInside)
        return; // raised while the log wrote a message
    tInside = true;
    sKept kept{QString::fromUtf8(context.category != nullptr ? context.category : "default"), LevelOf(type), text,
               QString()};
    if (context.file != nullptr)
        kept.details = QString::fromUtf8(context.file) + QLatin1Char(':') + QString::number(context.line) +
                       (context.function != nullptr ? QLatin1Char(' ') + QString::fromUtf8(context.function)
                                                    : QString());
    if (LogSinkInstalled()) {
        LogKeptQtMessages();
        Log(kept);
    } else {
        std::lock_guard<std::mutex> guard(gLock);
        if (gKept.size() < kMostKept)
            gKept.push_back(std::move(kept));
    }
    tInside = false;
}

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    ToLog(type, context, text);
    if (type == QtFatalMsg) {
        WriteStandardErrorLine(QByteArray("Fatal: ") + text.toLocal8Bit());
        return;
    }
    if (IsMsgDlgUnattended())
        return;
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(gLock);
        previous = gPrevious;
    }
    if (previous != nullptr)
        previous(type, context, text);
}

} // namespace

void InstallQtMessageLog()
{
    std::lock_guard<std::mutex> guard(gLock);
    if (gInstalled)
        return;
    gInstalled = true;
    gPrevious = qInstallMessageHandler(&Handler);
}

void LogKeptQtMessages()
{
    std::vector<sKept> kept;
    {
        std::lock_guard<std::mutex> guard(gLock);
        kept.swap(gKept);
    }
    for (const sKept& message : kept)
        Log(message);
}
