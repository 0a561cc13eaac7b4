#pragma once

// Points the user's folders ($HOME's XDG configuration, data and cache
// folders) at one temporary folder for the whole test process, so that no
// test reads or writes the real settings store or working folder.

#include <gtest/gtest.h>

#include <QString>

namespace testutil {

// Idempotent; returns the temporary folder that stands in for the user's.
QString IsolateUserFolders();

// Register once per test file that needs it:
//   const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);
class TUserFoldersEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { IsolateUserFolders(); }
};

} // namespace testutil
