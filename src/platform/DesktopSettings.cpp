#include "platform/DesktopSettings.h"

#include <atomic>

#include <unistd.h>

#include <QProcess>
#include <QSslSocket>

#include "platform/ChildProcess.h"

namespace {

std::atomic<TDesktopSettingsReader*> gReader{nullptr};

} // namespace

QString ParseGSettingsValue(const QString& printed)
{
    const QString value = printed.trimmed();
    if (value.size() >= 2 && (value.front() == QLatin1Char('\'') || value.front() == QLatin1Char('"'))
        && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

std::optional<QString> TSystemDesktopSettings::Get(const QString& schema, const QString& key)
{
    const auto known = answers_.find({schema, key});
    if (known != answers_.end())
        return known->second;
    std::optional<QString> answer;
    QProcess gsettings;
    gsettings.setStandardInputFile(QProcess::nullDevice());
    gsettings.setChildProcessModifier([parent = int(::getpid())] { DieWithParent(parent); });
    gsettings.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    if (gsettings.waitForFinished(timeoutMs_)) {
        // No such schema or key: an error on its own stream and a failing code.
        if (gsettings.exitStatus() == QProcess::NormalExit && gsettings.exitCode() == 0)
            answer = ParseGSettingsValue(QString::fromUtf8(gsettings.readAllStandardOutput()));
    } else if (gsettings.state() != QProcess::NotRunning) {
        gsettings.kill();
        gsettings.waitForFinished(1000);
    }
    answers_[{schema, key}] = answer;
    return answer;
}

bool TSystemDesktopSettings::SecureRequestsSupported()
{
    return QSslSocket::supportsSsl();
}

TDesktopSettingsReader& DesktopSettings()
{
    static TSystemDesktopSettings system;
    TDesktopSettingsReader* reader = gReader.load();
    return reader != nullptr ? *reader : system;
}

TDesktopSettingsReader* SetDesktopSettingsReader(TDesktopSettingsReader* reader)
{
    return gReader.exchange(reader);
}
