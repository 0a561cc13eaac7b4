#include "ThemeFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "common/AudioTagBytes.h"
#include "themes/ThemeKey.h"

namespace themetest {

void PutFile(const QString& root, const QString& relative, const QByteArray& bytes)
{
    const QString path = root + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray PngBytes(int width, int height, const QColor& colour)
{
    return testutil::TinyPicture("PNG", colour.rgb(), width, height);
}

QByteArray BmpBytes(int width, int height, const QColor& colour)
{
    return testutil::TinyPicture("BMP", colour.rgb(), width, height);
}

QByteArray PngxBytes(int width, int height, const QColor& colour)
{
    QByteArray bytes = PngBytes(width, height, colour);
    const QByteArray key = GetThemePictureKey();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
    return bytes;
}

TThemesFolder::TThemesFolder()
    : theme(std::make_unique<TTheme>()), manager(std::make_unique<TThemeFonts>(root.path(), *theme))
{
}

} // namespace themetest
