#pragma once

// The names that servers, the network and the desktop's tools give: whether
// a name may stand for a server or for a share, and how the names left out
// of a listing read in the log. The share tools, the desktop's mounts and
// the network providers all take names through these checks.
//
// Thread safety: no shared state; any thread.

#include <QString>
#include <QStringList>
#include <QStringView>

// Whether a server's name, as the network or a tool gave it, may stand for
// a server: a host name (ASCII letters, digits, "-" and "." between
// non-empty labels, not starting with "-"; a name in another script by its
// punycode form, "xn--..."), or an IPv4 address in its dotted form, or an
// IPv6 address ("[::1]" too). A name whose last label is a number
// ("0x7f.1", "127.1", "010.0.0.1") is taken by the system's resolver for an
// address of another form, so it must be that dotted form. Anything else
// could be taken for an option of a tool, leave the server's place in a
// network name ("nas/photos/.."), or pass for another server ("naſ" with a
// long s).
bool IsHostName(QStringView name);
// Whether a share's name, as a server or a tool listed it, may stand for a
// share: not empty, not "." nor "..", without "/", "\\", NUL, another
// control character, a format character (right-to-left override, zero-width
// space, byte order mark) or a line or paragraph separator, which would
// show another text than the name holds.
bool IsShareName(QStringView name);
// Names left out of a listing as a log entry's details: how many, and the
// first few with their control, format and separator characters escaped.
QString NamesForLog(const QStringList& names);
