#include "platform/WinError.h"

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/SystemPath.h"

TEST(WinError, ErrnoMapsToTheNumbersTheProgramCompares)
{
    const std::pair<int, int> cases[] = {
        {0, ERROR_SUCCESS},          {ENOENT, 2},  {ENOTDIR, 3},   {EACCES, 5},
        {EPERM, 5},                  {EBUSY, 32},  {EWOULDBLOCK, 32}, {EINVAL, 87},
        {ENOSPC, 112},               {EDQUOT, 112}, {ENOTEMPTY, 145}, {EEXIST, 183},
        {ECANCELED, 1223},           {ENAMETOOLONG, 206}, {EXDEV, 17}, {EIO, 1117},
    };
    for (const auto& [errnum, code] : cases) {
        EXPECT_EQ(ErrnoToWinError(errnum), code) << errnum;
        EXPECT_FALSE(WinErrorText(code).isEmpty());
    }
    // No errno is ever reported as success.
    const int unknown = ErrnoToWinError(EPROTO);
    EXPECT_EQ(unknown, ERROR_ERRNO_FLAG | EPROTO);
    EXPECT_EQ(WinErrorText(unknown), QStringLiteral("Protocol error."));
    EXPECT_EQ(WinErrorText(2), QStringLiteral("The system cannot find the file specified."));
    EXPECT_EQ(WinErrorText(987654), QStringLiteral("Unknown error 987654"));
    // The codes the file jobs give links they refuse: a device's file, no master.
    EXPECT_EQ(WinErrorText(ERROR_INVALID_DRIVE), QStringLiteral("The system cannot find the drive specified."));
    EXPECT_EQ(WinErrorText(ERROR_BAD_COMMAND), QStringLiteral("The device does not recognize the command."));
}

TEST(WinError, MissingFolderIsPathNotFound)
{
    QTemporaryDir dir;
    EXPECT_EQ(ErrnoToWinError(ENOENT, dir.filePath(QStringLiteral("missing.txt"))), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ErrnoToWinError(ENOENT, dir.filePath(QStringLiteral("no/missing.txt"))), ERROR_PATH_NOT_FOUND);
}

TEST(WinError, LastErrorIsPerThread)
{
    SetLastError(5);
    int other = -1;
    std::thread([&] {
        errno = EEXIST;
        SetLastErrorFromErrno();
        other = GetLastError();
    }).join();
    EXPECT_EQ(other, ERROR_ALREADY_EXISTS);
    EXPECT_EQ(GetLastError(), 5);
}
