#pragma once

// A themes folder in a temporary directory, a theme object of the test's own
// and a manager over them; helpers that write theme files and pictures.

#include <memory>

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QTemporaryDir>

#include "themes/ThemeFonts.h"
#include "themes/Themes.h"

namespace themetest {

// Writes bytes to root + "/" + relative, making the missing folders.
void PutFile(const QString& root, const QString& relative, const QByteArray& bytes);
QByteArray PngBytes(int width, int height, const QColor& colour);
QByteArray BmpBytes(int width, int height, const QColor& colour);
// The PNG XORed with the theme-picture key, as a ".pngx" file holds it.
QByteArray PngxBytes(int width, int height, const QColor& colour);

struct TThemesFolder
{
    TThemesFolder();
    QString Dir(const QString& theme) const { return root.path() + QLatin1Char('/') + theme; }
    void Put(const QString& theme, const QString& relative, const QByteArray& bytes) const
    {
        PutFile(Dir(theme), relative, bytes);
    }

    QTemporaryDir root;
    std::unique_ptr<TTheme> theme;
    std::unique_ptr<TThemeFonts> manager;
};

} // namespace themetest
