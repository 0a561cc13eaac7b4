#pragma once

// What the program knows of archive files by their names. The archive tool
// itself is run by the archive objects of a search.

#include <QString>

// 1 for an archive the tool can also write (".7z", ".tar", ".xz", ".wim",
// ".zip", ".cb7", ".cbt", ".cbz"), 2 for one it only reads (".ar", ".arj",
// ".gz", ".bz2", ".cab", ".dmg", ".iso", ".lzh", ".lzma", ".msi", ".rar",
// ".cbr"), else 0. The extension is the text from the name's last "." (no
// "/" after it), compared in lower case.
int GetArchiveType(const QString& fileName);
