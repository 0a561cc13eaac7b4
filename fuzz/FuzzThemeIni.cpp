// A libFuzzer target of the theme loader's reading of "Theme.ini": the input
// is written as the file, read by the INI reader and converted key by key
// into a theme object. Nothing may crash or escape; bad values take their
// defaults (their log entries are dropped: no logger exists here).

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "platform/IniFile.h"
#include "themes/ThemeFonts.h"
#include "themes/Themes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Theme.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    static TTheme theme;
    try {
        const TIniFile ini(path);
        ReadThemeIni(ini, theme);
    } catch (...) {
        __builtin_trap(); // nothing may escape the reading
    }
    return 0;
}
