#pragma once

// Picking apart, comparing and joining paths held as text. The helpers take
// their texts literally: they never touch the file system, never resolve "."
// or "..", and never change the case of a path (Linux names are
// case-sensitive). The separator of file and portable-device paths is "/".
// Three kinds of path have a root:
//   - an absolute file path: "/" + ...;
//   - a network name: "smb://" + server + "/" + share + ...;
//   - a portable-device path: "#" + device + "/" + ... (IsWpdPath).
// No state; safe on any thread.

#include <QString>

inline constexpr char16_t PathDelim = u'/';
inline constexpr char16_t UrlDelim = u'/';

// The marker that the portable-device layer puts at the start of every path
// it gives out ("#" + device name + "/" + folder names + "/" + file name); no
// file-system path begins with it.
inline constexpr char16_t kWpdPathMarker = u'#';

// The prefix of network names as the user sees and stores them.
inline constexpr QLatin1String kNetworkPathPrefix("smb://");

// True when the path begins with the portable-device marker (case-sensitive);
// false for an empty path.
bool IsWpdPath(const QString& path);

// n = 0: the whole path. Otherwise the text after the n-th "/" (at most
// 99,999 characters), empty when it is the last character or when the path
// has fewer than n separators (or n is negative).
QString GetPathTail(const QString& path, int n);

// "/" for an absolute path; "smb://server" for a network name; "#device"
// for a portable-device path (each: the text before the first separator
// after the prefix, the whole text when there is none); empty for any other
// text.
QString GetPathRoot(const QString& path);

// The path without its final separators ("/" itself stays "/").
QString WithoutFinalDelimiter(QString path);

// The last component; one trailing "/" is ignored ("/a/b/" gives b, "/"
// gives an empty text).
QString ExtractLastPathName(const QString& path);

// -1 when the first folder contains the second, 1 when the second contains
// the first, 3 when they are the same folder, 0 otherwise. A "/" is added to
// each text that lacks one; the comparison is exact.
int ComparePathNesting(const QString& first, const QString& second);

// Joins with exactly one separator at the seam (only one separator on each
// side is considered). An empty second text gives the first; an empty first
// text gives an empty text.
QString JoinWithSeparator(const QString& first, const QString& second, QChar separator);
QString JoinUrl(const QString& first, const QString& second);
