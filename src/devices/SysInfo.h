#pragma once

// What the program asks about the machine and the user running it. Cached
// texts are kept behind a lock; every function may run on any thread.

#include <QString>

// Width of the running process in bits: 64 for this build. (The 32-bit
// program on Windows reported 64 when emulated, 32 without emulation and 0
// when it could not tell.)
int GetProcessBits();

// The user's home folder: $HOME, or the account's home from the password
// database when $HOME is unset. Cached; computed again while it is empty.
QString GetUserProfileDir();

// The last component of GetUserProfileDir (the whole text when it has no
// "/"), at most 9999 characters. Cached; computed again while it is empty.
QString GetUserAccount();
