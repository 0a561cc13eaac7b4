#pragma once

// The program's own theme as the build drew it, put into the working
// folder's themes folder and named in the settings, so that the window a test
// makes looks as the user's does.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <QString>

#include "lib/LibSpec.h"
#include "startup/Settings.h"

namespace testutil {

// Installed while the scope lives: the themes folder is shared by the tests
// of one run, and the settings name "VRX Blue" by default.
class TBuildThemeScope
{
public:
    // The build's theme name, installed as the theme called as (the same
    // when empty), each line "key=..." of its Theme.ini whose key overrides
    // holds replaced by "key=value" (keys the file lacks are added to
    // [Common]).
    explicit TBuildThemeScope(const QString& name = QStringLiteral("VRX Blue"), const QString& as = QString(),
                              const QMap<QString, QString>& overrides = {})
        : to_(GetThemesDir() + QLatin1Char('/') + (as.isEmpty() ? name : as))
    {
#ifndef QUENLOWE_BUILD_THEMES_DIR
        (void)name;
        (void)overrides;
#else
        const QString from = QStringLiteral(QUENLOWE_BUILD_THEMES_DIR) + QLatin1Char('/') + name;
        if (!QFileInfo(from + QStringLiteral("/Theme.ini")).isFile())
            return;
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = to_ + file.mid(from.size());
            QDir().mkpath(QFileInfo(target).path());
            QFile::remove(target);
            if (!QFile::copy(file, target))
                return;
        }
        if (!overrides.isEmpty()) {
            QFile ini(to_ + QStringLiteral("/Theme.ini"));
            if (!ini.open(QIODevice::ReadOnly))
                return;
            QStringList lines = QString::fromUtf8(ini.readAll()).split(QLatin1Char('\n'));
            ini.close();
            QMap<QString, QString> left = overrides;
            for (QString& line : lines) {
                const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
                if (line.contains(QLatin1Char('=')) && left.contains(key))
                    line = key + QLatin1Char('=') + left.take(key);
            }
            const qsizetype common = lines.indexOf(QStringLiteral("[Common]"));
            for (auto it = left.cbegin(); it != left.cend(); ++it)
                lines.insert(common + 1, it.key() + QLatin1Char('=') + it.value());
            if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return;
            ini.write(lines.join(QLatin1Char('\n')).toUtf8());
        }
        gSettings.Theme.Set(as.isEmpty() ? name : as);
        installed_ = true;
#endif
    }
    ~TBuildThemeScope() { QDir(to_).removeRecursively(); }
    TBuildThemeScope(const TBuildThemeScope&) = delete;
    TBuildThemeScope& operator=(const TBuildThemeScope&) = delete;

    bool Installed() const { return installed_; }

private:
    QString to_;
    bool installed_ = false;
};

} // namespace testutil
