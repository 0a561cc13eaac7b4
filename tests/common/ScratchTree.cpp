#include "common/ScratchTree.h"

#include <sys/stat.h>

#include "platform/FileNameCodec.h"
#include "platform/WinError.h"

namespace testutil {

void TScratchTreeTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    root = PathBytes(dir_.path());
    // Open to all, for a child that drops to another user.
    ASSERT_EQ(::mkdir(At("data").constData(), 0777), 0);
    ASSERT_EQ(::chmod(At("data").constData(), 0777), 0);
    dataHome_ = std::make_unique<TScopedEnv>("XDG_DATA_HOME", At("data"));
}

void TScratchTreeTest::TearDown()
{
    // Qt's removal of the temporary folder would lose the names that are not UTF-8.
    for (const QByteArray& name : FolderEntries(root))
        RemoveBytesTree(At(name));
}

QString TScratchTreeTest::Path(const QByteArray& relative) const
{
    return DecodeFileName(At(relative));
}

sExpectedFacts TScratchTreeTest::Facts(const QByteArray& relative) const
{
    sExpectedFacts facts;
    EXPECT_EQ(ReadFileFacts(Path(relative), facts), ERROR_SUCCESS) << relative.constData();
    return facts;
}

std::vector<QByteArray> TScratchTreeTest::Trashed() const
{
    return FolderEntries(At("data/Trash/files"));
}

} // namespace testutil
