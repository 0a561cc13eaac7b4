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
// warning each time a text is laid out) is logged and handed on once; its
// repeats are only counted, and LogQtMessageRepeats logs the count. At most
// 1024 texts are counted at a time; a further text is passed on each time.
//
// Thread safety: Qt calls the handler on any thread; a message that the log
// itself raises while it writes one is not logged again.

// Installs the handler (once; again does nothing).
void InstallQtMessageLog();
// Logs the messages that came before the log was open (the start-up calls
// it once the log is made).
void LogKeptQtMessages();
// One entry for each message that came again since its first entry (or the
// last call): its category, level and text, and in the details how often it
// came again. Then the counting starts afresh. The shut-down calls it before
// the log closes.
void LogQtMessageRepeats();
