#pragma once

// What the program tells about the machine and itself: memory figures, the
// version banner, the process width, the interface language and the system
// line. The user's account is in platform/UserAccount.h. Every function may
// run on any thread.

#include <QString>

// One line per figure, each "name=", a tab, the value and " kB" (" %" for the
// memory load), then CR LF: the machine's memory, swap and commit figures
// (/proc/meminfo) and the process's working set, data and virtual size with
// their peaks where the system keeps them (/proc/self/status). A source that
// cannot be read is logged as a warning and its lines are left out.
QString GetMemorySnapshot();

// The short product name, "v" and the version, then the tags, separated by
// separator: tag bit 0 adds the installer tag "INNO", bit 1 the architecture
// of the running process ("x64" with architectureFlag, else "(64 bits)").
// Only the short product name is made so far: kind and flag change nothing,
// and the two integers are ignored.
QString GetVersionBanner(int kind, bool flag, const QString& separator, int unused1, int unused2, int tagBits,
                         bool architectureFlag);

// Width of the running process in bits: 64 for this build. (The 32-bit
// program on Windows reported 64 when emulated, 32 without emulation and 0
// when it could not tell.)
int GetProcessBits();

// The user's interface language with Windows language numbers: the text
// "0x" + primary id + " 0x" + sublanguage id, two upper-case hexadecimal
// digits each ("0x07 0x01"); primary and sub receive the numbers when given.
// The language is the first of $LANGUAGE, $LC_ALL, $LC_MESSAGES and $LANG
// that is set (the C and POSIX locales are English). Only the primary id is
// mapped from the language code; the sublanguage is always the default
// sublanguage 1.
QString GetUILanguageText(int* primary, int* sub);
// The same from a locale name such as "de_AT.UTF-8" or "pt"; unknown
// languages give English (9).
int PrimaryLanguageIdOf(const QString& localeName);

// One line about the system: the distribution's name (/etc/os-release), the
// kernel's name, release and machine, and the width of this process, such as
// "Debian GNU/Linux 12 (bookworm) Linux 6.1.0-18-amd64 x86_64 (64 bits)".
QString GetWindowsDescription();
