#include "platform/UserAccount.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include <QByteArray>

#include "platform/FileNameCodec.h"

namespace {

std::mutex gCacheLock;
// getpwent walks one process-wide cursor.
std::mutex gPasswordWalkLock;
QString gProfileDir;
QString gUserAccount;

QString HomeFromPasswordDatabase()
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return QString();
    return DecodeFileName(QByteArray(found->pw_dir));
}

} // namespace

QString GetUserProfileDir()
{
    std::lock_guard<std::mutex> lock(gCacheLock);
    if (gProfileDir.isEmpty()) {
        const char* home = std::getenv("HOME");
        gProfileDir = home && *home ? DecodeFileName(QByteArray(home)) : HomeFromPasswordDatabase();
    }
    return gProfileDir;
}

QString GetAccountHomeDir()
{
    const QString home = HomeFromPasswordDatabase();
    return home.isEmpty() ? GetUserProfileDir() : home;
}

QString GetUserAccount()
{
    const QString profile = GetUserProfileDir();
    std::lock_guard<std::mutex> lock(gCacheLock);
    if (gUserAccount.isEmpty()) {
        QString dir = profile;
        while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
            dir.chop(1); // a home given as /home/ann/ still names ann
        gUserAccount = dir.mid(dir.lastIndexOf(QLatin1Char('/')) + 1).left(9999);
    }
    return gUserAccount;
}

QString GetCurrentUserName()
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name
        && *found->pw_name)
        return DecodeFileName(QByteArray(found->pw_name));
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QStringLiteral("???") : user;
}

QStringList GetOtherUsersHomes()
{
    const uid_t own = ::geteuid();
    QStringList homes;
    std::lock_guard<std::mutex> lock(gPasswordWalkLock);
    ::setpwent();
    while (const passwd* entry = ::getpwent()) {
        if (entry->pw_uid == own || entry->pw_dir == nullptr || *entry->pw_dir == 0)
            continue;
        const QString home = DecodeFileName(QByteArray(entry->pw_dir));
        if (!homes.contains(home))
            homes.push_back(home);
    }
    ::endpwent();
    return homes;
}
