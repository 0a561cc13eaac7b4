#pragma once

// The desktop's file manager over the session bus: the freedesktop
// "org.freedesktop.FileManager1" service, which shows a file selected in its
// folder, a folder itself, or the file's properties window.
//
// Thread-safety: main thread only (the calls wait for the reply). The bus is
// the session bus of platform/DBusBuses.h.

#include <QString>
#include <QUrl>

// ShowItems([uri], ""): the file manager opens the file's folder with the
// file selected. False when no file manager answers on the bus or it
// returned an error.
bool FileManagerShowItem(const QUrl& uri);
// ShowItemProperties([uri], ""): the file manager's properties window of the
// file; false as above.
bool FileManagerShowItemProperties(const QUrl& uri);
// ShowFolders([uri], ""): the file manager opens the folder; false as above.
bool FileManagerShowFolder(const QUrl& uri);
