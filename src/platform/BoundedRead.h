#pragma once

// Reading what a device holds up to a bound, for texts of the system whose
// size is not known beforehand (/proc, /sys, the mount table).
//
// Thread safety: no state; a device belongs to its caller.

#include <QByteArray>
#include <QIODevice>

// The bytes of an open device from where it stands, at most limit, read in
// steps of a few kilobytes: the text grows with what is read, so a file that
// tells no size (/proc, /sys) costs no buffer of the whole limit. ok (when
// given) is false after a read error, the bytes read before it returned.
QByteArray ReadAtMost(QIODevice& device, qint64 limit, bool* ok = nullptr);
