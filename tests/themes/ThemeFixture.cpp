#include "ThemeFixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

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

namespace {
QByteArray Encoded(int width, int height, const QColor& colour, const char* format)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
} // namespace

QByteArray PngBytes(int width, int height, const QColor& colour)
{
    return Encoded(width, height, colour, "PNG");
}

QByteArray BmpBytes(int width, int height, const QColor& colour)
{
    return Encoded(width, height, colour, "BMP");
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
