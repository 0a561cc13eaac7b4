#pragma once

// What the start-up tests share: a private settings store, start-file folder,
// install folder (the build's data packs) and plain log per test, the log's entries read back with their details, and
// environment variables set for one test.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "logread/LogReader.h"

namespace startuptest {

struct sEntry
{
    logread::sLogEntry head;
    QString details; // the dump text, empty without one
};

using testutil::TScopedEnv;

class TStartupTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The entries of the current log (gLogs) so far.
    std::vector<sEntry> Entries(bool scrambled = false) const;
    // The descriptions of the start-up's entries ("Begin Step 1" ...), in order.
    std::vector<QString> Descriptions(bool scrambled = false) const;

    QString StoreFile() const { return dir.path() + QStringLiteral("/Registry.db"); }
    QString LogFolder() const { return dir.path() + QStringLiteral("/log"); }

    QTemporaryDir dir;
};

struct sMessage
{
    QString text;
    int kind;
};

// A test that runs start-up steps: the message dialog's messages recorded,
// the single-instance lock looked for in a private runtime folder.
class TStartupRunTest : public TStartupTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<sMessage> messages;
    std::unique_ptr<TScopedEnv> runtime;
};

} // namespace startuptest
