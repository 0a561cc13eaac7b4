#pragma once

// The text that describes a search on its result page: the search mode, the
// sensitivity, every criterion that is switched on with its tolerance and
// unit, the file filters and the folders analysed, in the current language.
// The page shows it as the hint of its files-to-scan picture and builds it
// anew at every full refresh, so it follows the language and the date
// format. Lines end in CR LF; each section head and item line begins with a
// mark of its own.
//
// Thread-safety: main thread only.

#include <cstdint>
#include <functional>

#include <QString>
#include <QStringList>

struct sCriteria;
struct sScanParams;

// text: the program's texts by id, in the user's language.
// dateFormat: the main window's date-format index (0 day first, 1 year
// first, 2 month first; any other index leaves the filter's dates empty).
// The folders are shown as the user reads them: a byte that is not UTF-8
// shows as U+FFFD.
QString SearchDescription(const sCriteria& criteria, const sScanParams& params, const QStringList& folders,
                          std::int32_t dateFormat, const std::function<QString(std::int32_t id)>& text);
