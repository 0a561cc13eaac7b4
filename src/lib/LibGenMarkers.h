#pragma once

// Building and taking apart marked-up values, and masking byte strings with a
// repeating key (the web requests' values). No state; safe on any thread.

#include <QByteArray>
#include <QString>

// Opening tag + text + closing tag; an empty closing tag is the opening tag
// with "/" inserted after its first character ([v] -> [/v]).
QString EncloseInTag(const QString& text, const QString& openTag, const QString& closeTag = QString());

// The text between the first opening marker and the first closing marker after
// it (case-sensitive). Throws ExceptionEx "No Match" when either is missing.
QString ExtractValueStr(const QString& text, const QString& openMarker, const QString& closeMarker = QString());

// XORs data in place with the key repeated, starting at key position
// offset mod key length. The key must not be empty; offset is 0 or more.
void XorWithKey(QByteArray& data, const QByteArray& key, int offset);
