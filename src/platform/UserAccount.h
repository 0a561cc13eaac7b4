#pragma once

// The user running the program: the home folder, the account name that
// stored paths use as "<UserAccount>", and the login name. Every function may
// run on any thread; cached texts are kept behind a lock.

#include <QString>
#include <QStringList>

// The user's home folder: $HOME, or the account's home from the password
// database when $HOME is unset. Cached; computed again while it is empty.
QString GetUserProfileDir();

// The account's own home folder from the password database, whatever $HOME
// says: where a desktop client made its folder. GetUserProfileDir when the
// database has no entry for the account. Not cached.
QString GetAccountHomeDir();

// The last component of GetUserProfileDir (the whole text when it has no
// "/"), at most 9999 characters. Cached; computed again while it is empty.
QString GetUserAccount();

// The login name of the user running the program (password database, else
// $USER); "???" when neither can be read.
QString GetCurrentUserName();

// The home folders of the system's other accounts, from the password
// database (every entry but the running user's own), as the database gives
// them, in its order, without repeats. Not cached.
QStringList GetOtherUsersHomes();
