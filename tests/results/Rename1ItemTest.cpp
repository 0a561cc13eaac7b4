// The rename dialog: its form, the part of the name it selects, and what a
// rename does on the disk and in the results, through the dialog as the user
// works it, on the files of a scratch tree.

#include <functional>
#include <memory>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "common/TestUtil.h"
#include "platform/FileNameCodec.h"
#include "results/Rename1Item.h"
#include "results/ScanGridJobFixture.h"

namespace scantest {
namespace {

class Rename1ItemTest : public ScanGridJobFixture
{
protected:
    static QString T(int id) { return GetLangText(id); }
    // The file's name as the folder lists it now, by its bytes.
    std::vector<QByteArray> Listed(const QString& folder) const
    {
        return testutil::FolderEntries(testutil::PathBytes(root + u'/' + folder));
    }
};

TEST_F(Rename1ItemTest, TheFormSelectsTheNameWithoutItsExtension)
{
    const struct
    {
        const char* name;
        const char* selected;
    } cases[] = {
        {"holiday.photo.jpg", "holiday.photo"}, {"README", "README"}, {".profile", ""}, {"a.", "a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TScanItem* item = Item(0, 10, false, QString::fromUtf8(c.name));
        TfRename1Item form(nullptr, item);
        EXPECT_EQ(form.eFilename->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(form.eFilename->selectedText(), QString::fromUtf8(c.selected));
        EXPECT_EQ(form.eFilename->selectionStart(), QString::fromUtf8(c.selected).isEmpty() ? -1 : 0);
    }
    TfRename1Item form(nullptr, Item(0, 10, false, QStringLiteral("x.jpg")));
    EXPECT_EQ(form.windowTitle(), T(13550));
    EXPECT_EQ(form.lFilename->text(), T(13552));
    EXPECT_EQ(form.bRename->text(), T(13554));
    EXPECT_EQ(form.bCancel->text(), T(124));
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form.eFilename->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_TRUE(form.bRename->isDefault());
}

TEST_F(Rename1ItemTest, EscapeDoesNothingAndCancelTouchesNothing)
{
    TScanItem* item = File(QStringLiteral("a/photo.jpg"), "photo");
    TfRename1Item form(nullptr, item);
    form.show();
    QTest::keyClicks(form.eFilename, QStringLiteral("other"));
    QTest::keyClick(form.eFilename, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(form.bCancel, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), mrCancel);
    EXPECT_EQ(Listed(QStringLiteral("a")), std::vector<QByteArray>{"photo.jpg"});
    EXPECT_EQ(item->name.ToString(), QStringLiteral("photo.jpg"));
    EXPECT_TRUE(shown.empty());
}

// Every way a rename can go, typed into the dialog and confirmed with Enter:
// the dialog closes with OK either way; a failure is the one message, and
// the file and the item keep their names.
TEST_F(Rename1ItemTest, ARenameNeverCostsAFileAndEveryFailureIsTold)
{
    const QString nul = QStringLiteral("x") + QChar(0) + QStringLiteral("y");
    struct sCase
    {
        const char* name;
        QString typed;
        // After the dialog opened, before Enter.
        std::function<void(TScanItem*)> meanwhile;
        bool renamed;
        std::vector<QByteArray> listed; // the folder afterwards
    };
    const std::vector<QByteArray> untouched = {"other.jpg", "photo.jpg"};
    const sCase cases[] = {
        {"a free name", QStringLiteral("holiday.jpg"), nullptr, true, {"holiday.jpg", "other.jpg"}},
        {"the name of another file", QStringLiteral("other.jpg"), nullptr, false, untouched},
        {"a name taken once the dialog was open", QStringLiteral("late.jpg"),
         [this](TScanItem*) { File(QStringLiteral("a/late.jpg"), "late"); }, false,
         {"late.jpg", "other.jpg", "photo.jpg"}},
        {"a file rewritten since the search", QStringLiteral("holiday.jpg"),
         [this](TScanItem*) {
             ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(root + QStringLiteral("/a/photo.jpg")),
                                              "photo, edited"));
         },
         false, untouched},
        {"a slash", QStringLiteral("../photo.jpg"), nullptr, false, untouched},
        {"a NUL", nul, nullptr, false, untouched},
        {"a dot", QStringLiteral("."), nullptr, false, untouched},
        {"two dots", QStringLiteral(".."), nullptr, false, untouched},
        {"nothing", QString(), nullptr, false, untouched},
        {"more than 255 bytes", QString(256, u'n'), nullptr, false, untouched},
        {"an archive member", QStringLiteral("holiday.jpg"),
         [](TScanItem* item) { item->SetArchive(std::make_unique<sArchiveRef>()); },
         false, untouched},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::RemoveBytesTree(testutil::PathBytes(root + QStringLiteral("/a")));
        TScanItem* item = File(QStringLiteral("a/photo.jpg"), "photo");
        File(QStringLiteral("a/other.jpg"), "other");
        shown.clear();
        kinds.clear();
        TfRename1Item form(nullptr, item);
        form.show();
        if (c.meanwhile)
            c.meanwhile(item);
        form.eFilename->selectAll();
        form.eFilename->del();
        form.eFilename->insert(c.typed);
        QTest::keyClick(form.eFilename, Qt::Key_Return);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), mrOk);
        EXPECT_EQ(Listed(QStringLiteral("a")), c.listed);
        EXPECT_EQ(testutil::ReadBytes(testutil::PathBytes(root + QStringLiteral("/a/other.jpg"))), "other");
        EXPECT_EQ(item->name.ToString(), c.renamed ? c.typed : QStringLiteral("photo.jpg"));
        if (c.renamed) {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(item->GetItemPathFilename(), root + QStringLiteral("/a/") + c.typed);
        } else {
            EXPECT_EQ(shown, std::vector<QString>{T(13560)});
            EXPECT_EQ(kinds, std::vector<int>{eMsgDlgKind::Error});
        }
    }
}

TEST_F(Rename1ItemTest, ANameThatIsNotUtf8KeepsItsBytes)
{
    const QByteArray folder = testutil::PathBytes(root) + "/b";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    ASSERT_TRUE(testutil::WriteBytes(folder + "/caf\xe9.jpg", "cafe"));
    sExpectedFacts facts;
    ASSERT_EQ(ReadFileFacts(DecodeFileName(folder + "/caf\xe9.jpg"), facts), ERROR_SUCCESS);
    TScanItem* item = Item(0, 4, false, DecodeFileName(QByteArray("caf\xe9.jpg")), DecodeFileName(folder));
    item->SetIdentity({facts.inode, facts.device, true});
    item->writeTime = facts.writeTime;
    TfRename1Item form(nullptr, item);
    form.show();
    // After the stem: the end, then back over the extension.
    QTest::keyClick(form.eFilename, Qt::Key_End);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(form.eFilename, Qt::Key_Left);
    QTest::keyClicks(form.eFilename, QStringLiteral(" 2"));
    QTest::keyClick(form.eFilename, Qt::Key_Return);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(testutil::FolderEntries(folder), std::vector<QByteArray>{"caf\xe9 2.jpg"});
    EXPECT_EQ(testutil::ReadBytes(folder + "/caf\xe9 2.jpg"), "cafe");
    EXPECT_EQ(testutil::PathBytes(item->GetItemPathFilename()), folder + "/caf\xe9 2.jpg");
    // Qt's removal of the scratch folder would lose the name.
    testutil::RemoveBytesTree(folder);
}

} // namespace
} // namespace scantest
