#pragma once

// The scratch tree of the tests of actions on users' files: a temporary
// folder named by its bytes, with a data folder of its own (and so the
// user's Trash, $XDG_DATA_HOME/Trash) on the same volume. Removed by its
// bytes at the end, names that are not UTF-8 included.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "platform/FileActions.h"

namespace testutil {

class TScratchTreeTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QByteArray At(const QByteArray& relative) const { return root + '/' + relative; }
    QString Path(const QByteArray& relative) const;
    // The facts of what the path holds now, as a search would record them.
    sExpectedFacts Facts(const QByteArray& relative) const;
    // The names in the Trash's files folder.
    std::vector<QByteArray> Trashed() const;

    QByteArray root;

private:
    QTemporaryDir dir_;
    std::unique_ptr<TScopedEnv> dataHome_;
};

} // namespace testutil
