#pragma once

// The desktop's icon of a file type, as its file manager shows it: the MIME
// type that the shared MIME database gives the name (by the name alone;
// nothing is read), that type's icon in the icon theme, else its generic
// icon; the folder icon for a folder. Where the desktop names no icon theme
// (no desktop session), the XDG icon folders are searched and the theme is
// "hicolor" with "Adwaita" behind it, as on a plain Debian desktop.
//
// Thread-safety: main thread only (pixmaps).

#include <QPixmap>
#include <QString>

// The icon of the type of the file named name (a name or a path), side x
// side pixels; null when the theme has neither icon.
QPixmap FileTypeIcon(const QString& name, bool folder, int side);
