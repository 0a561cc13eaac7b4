#include "app/QtMessages.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include <QtGlobal>
#include <QHash>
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
// The texts whose repeats are counted; a text beyond them is passed on each
// time it comes.
constexpr std::size_t kMostRemembered = 1024;

// A message passed on once, and how often one of its kind came again since
// its entry.
struct sRepeated
{
    sKept first;
    std::uint64_t repeats = 0;
    // Some repeat's text was not the first one's.
    bool varied = false;
};

// Messages are of one kind when category, level and the shape of the text
// are the same.
struct sMessageKey
{
    QString category;
    int level;
    QString shape;
    bool operator==(const sMessageKey&) const = default;
};

struct sMessageKeyHash
{
    std::size_t operator()(const sMessageKey& key) const noexcept
    {
        return std::size_t(qHashMulti(0, key.category, key.level, key.shape));
    }
};

// The text with what names a thing left out: a quoted part (a font's
// name) becomes "" and a run of digits (a script's number) one #, so that
// "OpenType support missing for "DejaVu Sans", script 11" and the same for
// another font or script are one kind.
QString ShapeOf(const QString& text)
{
    QString shape;
    shape.reserve(text.size());
    bool quoted = false;
    bool digits = false;
    for (const QChar c : text) {
        if (quoted) {
            if (c == u'"') {
                quoted = false;
                shape += c;
            }
            continue;
        }
        const bool digit = c.isDigit();
        if (digit && !digits)
            shape += u'#';
        digits = digit;
        if (digit)
            continue;
        shape += c;
        quoted = c == u'"';
    }
    return shape;
}

std::mutex gLock; // guards the globals below
QtMessageHandler gPrevious = nullptr;
bool gInstalled = false;
std::vector<sKept> gKept;
std::unordered_map<sMessageKey, sRepeated, sMessageKeyHash> gRemembered;
// The remembered texts in the order they first came, for the summaries.
std::vector<sMessageKey> gRememberedOrder;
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

sKept Compose(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    sKept kept{QString::fromUtf8(context.category != nullptr ? context.category : "default"), LevelOf(type), text,
               QString()};
    if (context.file != nullptr)
        kept.details = QString::fromUtf8(context.file) + QLatin1Char(':') + QString::number(context.line) +
                       (context.function != nullptr ? QLatin1Char(' ') + QString::fromUtf8(context.function)
                                                    : QString());
    return kept;
}

// Whether a message of its kind came before: then it is only counted. A
// new kind is remembered while there is room.
bool CountedAsRepeat(const sKept& kept)
{
    sMessageKey key{kept.category, kept.level, ShapeOf(kept.text)};
    std::lock_guard<std::mutex> guard(gLock);
    if (const auto found = gRemembered.find(key); found != gRemembered.end()) {
        ++found->second.repeats;
        found->second.varied = found->second.varied || kept.text != found->second.first.text;
        return true;
    }
    if (gRemembered.size() < kMostRemembered) {
        gRemembered.emplace(key, sRepeated{kept, 0});
        gRememberedOrder.push_back(std::move(key));
    }
    return false;
}

void ToLog(const sKept& kept)
{
    if (tInside)
        return; // raised while the log wrote a message
    tInside = true;
    if (LogSinkInstalled()) {
        LogKeptQtMessages();
        Log(kept);
    } else {
        std::lock_guard<std::mutex> guard(gLock);
        if (gKept.size() < kMostKept)
            gKept.push_back(kept);
    }
    tInside = false;
}

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const sKept kept = Compose(type, context, text);
    // A repeat is neither logged nor written: the count is logged later.
    if (type != QtFatalMsg && CountedAsRepeat(kept))
        return;
    ToLog(kept);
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

void LogQtMessageRepeats()
{
    std::vector<sRepeated> repeated;
    {
        std::lock_guard<std::mutex> guard(gLock);
        for (const sMessageKey& key : gRememberedOrder) {
            sRepeated& message = gRemembered.at(key);
            if (message.repeats > 0)
                repeated.push_back(std::move(message));
        }
        gRemembered.clear();
        gRememberedOrder.clear();
    }
    // A tally, not a new fault: at Info, whatever the message's level.
    for (sRepeated& message : repeated) {
        message.first.details = QStringLiteral("Repeats after its first entry: %1").arg(message.repeats)
                                + (message.varied ? QStringLiteral(", other quoted names or numbers counted")
                                                  : QString())
                                + (message.first.details.isEmpty() ? QString() : QStringLiteral("; ") + message.first.details);
        message.first.level = eLogLevel::Info;
        Log(message.first);
    }
}
