#pragma once

// Qt's messages (qDebug to qFatal, and the categories of its modules: Qt
// Multimedia's sound backends among them) go to the program's log at their
// level: debug as Verbose, info as Info, warning as Warning, critical and
// fatal as Error, with the category as the entry's function. Those that come
// before the log is open wait for it (at most a few dozen). Standard error
// keeps the program's own lines: in an unattended run (IsMsgDlgUnattended)
// Qt's messages never reach it; an attended run also hands them to the
// handler Qt had before. A fatal message, which ends the program, is written
// there in both.
//
// A message that comes again with the same category, level and text (a font
// warning each time a text is laid out), or with a text that differs only
// by what it quotes or by its numbers (the same warning for another font or
// script), is of the same kind: the first of a kind is logged and handed on
// once, the others are only counted, and LogQtMessageRepeats logs the count.
// At most 1024 kinds are counted at a time; a message of a further kind is
// passed on each time.
//
// Thread safety: Qt calls the handler on any thread; a message that the log
// itself raises while it writes one is not logged again.

// Installs the handler (once; again does nothing).
void InstallQtMessageLog();
// Logs the messages that came before the log was open (the start-up calls
// it once the log is made).
void LogKeptQtMessages();
// One Info entry for each kind of message that came again since its first
// entry (or the last call): the first one's category and text, and in the
// details how often its kind came again. Then the counting starts afresh.
// The shut-down calls it before the log closes.
void LogQtMessageRepeats();
