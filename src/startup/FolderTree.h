#pragma once

// The folder listings of the start-up log, made with the shared file-system
// helpers. Links to folders are never entered. No state; safe on any thread.

#include <QString>
#include <QStringList>

// One line per file below the folder, all depths, in the walk's order (names
// in code-unit order within a folder, a subfolder's contents where its name
// falls among the files): the path relative
// to the folder with prefix in place of the folder ("<prefix>/a/b.txt"), a
// tab, and the size in bytes in decimal, or "Error=" and the error code when
// the size cannot be read. Links to folders are neither listed nor entered.
// A folder that does not exist gives no line.
QStringList ListFolderFiles(const QString& folder, const QString& prefix);

// The full paths of the folders directly inside the folder (links to folders
// left out), in code-unit order.
QStringList ListSubfolders(const QString& folder);
