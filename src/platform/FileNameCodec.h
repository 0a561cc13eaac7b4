#pragma once

// File names are bytes on Linux (anything but "/" and NUL); the program keeps
// paths as texts. This codec is the one way between the two, and it loses
// nothing: valid UTF-8 decodes as usual, and each byte of a sequence that is
// not valid UTF-8 becomes one lone low surrogate, U+DC00 + the byte
// (U+DC80..U+DCFF). Encoding turns exactly those back into their bytes.
// Decoding then encoding gives back every byte string; encoding refuses a
// text that no byte string decodes to, so a text never names a file other
// than the one it was decoded from. Every path that reaches the system goes
// through here (a path about to be handed to the system through EncodePath,
// platform/SystemPath.h, which first turns a network name into its mount's
// path); Qt's own conversions replace such bytes with U+FFFD.
//
// Lone surrogates never reach the user or the log as they are: the display
// form shows U+FFFD for each escaped byte, the log form writes "\xE9".
//
// Thread safety: no state; any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The text of a name or path as the system gives it.
QString DecodeFileName(const char* bytes, qsizetype size);
inline QString DecodeFileName(const QByteArray& bytes)
{
    return DecodeFileName(bytes.constData(), bytes.size());
}

// The bytes of a text. False, with the thread's last error ERROR_INVALID_NAME
// and bytes emptied, when no name decodes to the text: it holds a NUL, a lone
// surrogate outside U+DC80..U+DCFF, or escaped bytes that together would be
// valid UTF-8 (decoded, they would give another text).
bool EncodeFileName(QStringView text, QByteArray& bytes);

// True when the text holds an escaped byte (or any lone surrogate).
bool HasEscapedBytes(QStringView text);

// The text as shown to the user: U+FFFD for each escaped byte (and any other
// lone surrogate). The path kept for the system stays as it is.
QString DisplayFileName(const QString& text);

// The text as the log writes it: "\xE9" for each escaped byte, "\uD800" for
// another lone surrogate, so a log line names the real file.
QString FileNameForLog(const QString& text);
// A character that makes a line show another text than it holds: a format
// character (the bidirectional marks, embeddings, overrides and isolates,
// the zero-width ones, the byte order mark, the tags; those of the tags'
// block U+E0000..U+E007F not yet assigned too) or a line or paragraph
// separator.
bool ShowsAnotherText(char32_t c);

// A name or path on one line that reads back to its bytes, for the lines a
// script reads (a headless run's groups, the names on its standard error):
// "\\" for a backslash, "\n" for a line feed, "\xhh" (two lower-case hex
// digits) for each other control character of ASCII (U+0000..U+001F,
// U+007F) and for each escaped byte, "\uhhhh" (four) for each C1 control
// (U+0080..U+009F, U+0085 the next line among them), each format character
// (U+202E, U+200B, U+FEFF ...), the line and paragraph separators (U+2028,
// U+2029) and another lone surrogate (which no name decodes to), and
// "\Uhhhhhhhh" (eight) for each format character beyond the first plane
// (the tags, U+E0000..U+E007F, the block whole); every other character as
// it is. No reader of lines, of Unicode's line ends too, finds a line end
// in it, and no character in it shows another text than it holds. Read
// back, "\\" is a backslash, "\n" a line feed, "\xhh" the byte hh,
// "\uhhhh" and "\Uhhhhhhhh" the UTF-8 bytes of that character and any
// other character its UTF-8 bytes. A text with none of these comes back as
// it is.
QString OneLineName(const QString& text);

// Text from outside (a tool's messages, names from the network) as the log
// writes it: as FileNameForLog, "\x01" for each control character, the
// line ends too unless keepLineEnds, and "\u202E" for each format character
// (the tags' block whole) and line or paragraph separator, which would make
// the line show another text ("\U000E0041" beyond the first plane), as
// OneLineName finds them.
QString ForeignTextForLog(const QString& text, bool keepLineEnds = false);

// The path an item's URI names (a dropped file or folder): "file:" with no
// host or "localhost" gives the absolute path, "smb://server/share/..." the
// network name "smb://server/share/..." (no final "/", no user name before
// the server); the percent-escaped
// bytes are decoded as a file name, so a name that is not UTF-8 keeps its
// bytes. Empty for any other URI, or one that names no path.
QString PathFromUri(QByteArrayView uri);
