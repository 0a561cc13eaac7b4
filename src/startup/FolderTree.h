#pragma once

// Minimal folder-tree helpers of the start-up: deleting a folder with its
// contents and listing the files below a folder with their sizes. They stand
// in for the shared file-system helpers (DeleteDirTree, ListDirTree,
// AppendFileSizes, ReplaceListPrefix) until those are in the tree; the start-up
// then calls those instead. Links to folders are never entered. No state;
// safe on any thread.

#include <QString>
#include <QStringList>

// Deletes the folder with everything below it, permanently; a link (to a
// folder or not) is removed itself, its target left alone. Goes on past
// entries it cannot remove. 0 when nothing is left, else the first error code.
int DeleteFolderTree(const QString& folder);

// One line per file below the folder, all depths, names in code-unit order
// within a folder, files before the subfolders' contents: the path relative
// to the folder with prefix in place of the folder ("<prefix>/a/b.txt"), a
// tab, and the size in bytes in decimal, or "Error=" and the error code when
// the size cannot be read. Links to folders are neither listed nor entered.
// A folder that does not exist gives no line.
QStringList ListFolderFiles(const QString& folder, const QString& prefix);

// The full paths of the folders directly inside the folder (links to folders
// left out), in code-unit order.
QStringList ListSubfolders(const QString& folder);
