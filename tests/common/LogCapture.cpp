#include "common/LogCapture.h"

#include <QFile>

#include "app/Logs.h"

namespace testutil {

TLogCapture::TLogCapture(int levelIndex)
    : logs_(std::make_unique<TLogs>(levelIndex, false, dir_.path()))
{
    gLogs = logs_.get();
}

TLogCapture::~TLogCapture()
{
    gLogs = nullptr;
}

std::vector<std::pair<logread::sLogEntry, QString>> TLogCapture::EntriesOf(const QString& unit) const
{
    std::vector<std::pair<logread::sLogEntry, QString>> out;
    QFile file(logs_->LogFileName());
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const logread::sLogRead read = logread::ReadLog(file.readAll(), false);
    for (const QString& text : read.entries) {
        logread::sLogEntry entry = logread::ParseEntry(text);
        if (entry.file == unit)
            out.emplace_back(entry, text);
    }
    return out;
}

std::vector<QString> TLogCapture::DescriptionsOf(const QString& unit) const
{
    std::vector<QString> out;
    for (const auto& e : EntriesOf(unit))
        out.push_back(e.first.description);
    return out;
}

QString DumpOf(const QString& text)
{
    const qsizetype at = text.indexOf(QStringLiteral("Dump: ["));
    if (at < 0)
        return QString();
    QString dump = text.mid(at + 7);
    if (dump.startsWith(QStringLiteral("\r\n")))
        return dump.mid(2, dump.lastIndexOf(QStringLiteral("\r\n]\r\n")) - 2);
    return dump.left(dump.lastIndexOf(QStringLiteral("]\r\n")));
}

} // namespace testutil
