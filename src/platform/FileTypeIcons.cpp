#include "platform/FileTypeIcons.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace {

// Gives the icon lookup the desktop's folders and theme when the platform
// gave it none, once.
void PrepareIconTheme()
{
    static const bool prepared = [] {
        QStringList paths = QIcon::themeSearchPaths();
        QStringList folders = {QDir::homePath() + QStringLiteral("/.icons")};
        for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            folders << data + QStringLiteral("/icons");
        for (const QString& folder : folders)
            if (!paths.contains(folder) && QFileInfo(folder).isDir())
                paths << folder;
        QIcon::setThemeSearchPaths(paths);
        if (QIcon::themeName().isEmpty())
            QIcon::setThemeName(QStringLiteral("hicolor"));
        // Without a desktop the platform names hicolor, which holds no icons
        // of file types and is searched last anyway.
        const QString fallback = QIcon::fallbackThemeName();
        if (fallback.isEmpty() || fallback == QStringLiteral("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)prepared;
}

} // namespace

QPixmap FileTypeIcon(const QString& name, bool folder, int side)
{
    PrepareIconTheme();
    static const QMimeDatabase database;
    const QMimeType type = folder ? database.mimeTypeForName(QStringLiteral("inode/directory"))
                                  : database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull() && folder)
        icon = QIcon::fromTheme(QStringLiteral("folder"));
    return icon.isNull() ? QPixmap() : icon.pixmap(side, side);
}
