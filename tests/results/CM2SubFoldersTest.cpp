// The copy-or-move-into-subfolders dialog: the criteria it offers, its texts,
// the preview, the delimiter's cleaning, the settings kept at every change,
// the order menu, the wheel, the modes, the folder picker and OK; then the
// lines it makes, taken by copy and move jobs on a scratch tree.

#include <algorithm>
#include <functional>
#include <memory>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWheelEvent>

#include "common/ScanCriteriaFixtures.h"
#include "common/TestUtil.h"
#include "results/CM2SubFolders.h"
#include "results/GroupFolderNames.h"
#include "results/ScanResults.h"
#include "results/ScanGridJobFixture.h"
#include "startup/Settings.h"

namespace scantest {
namespace {

// A search that used no criterion besides its mode.
sCriteria NoCriteria()
{
    return testutil::AllOff(0);
}

class CM2SubFoldersTest : public ScanGridJobFixture
{
protected:
    void SetUp() override
    {
        ScanGridJobFixture::SetUp();
        savedPrefix = gSettings.SubFolderPrefix.Get();
        savedDelimiter = gSettings.SubFolderDelimiter.Get();
        gSettings.SubFolderPrefix = QStringLiteral("Group_");
        gSettings.SubFolderDelimiter = QStringLiteral("{}");
    }
    void TearDown() override
    {
        form.reset();
        gSettings.SubFolderPrefix = savedPrefix;
        gSettings.SubFolderDelimiter = savedDelimiter;
        ScanGridJobFixture::TearDown();
    }
    static QString T(int id) { return GetLangText(id); }
    // The dialog on a new search of the criteria, shown.
    void Open(const sCriteria& criteria, bool isCopy = true)
    {
        form.reset();
        Make(criteria);
        form = std::make_unique<TfCM2SubFolders>(nullptr, isCopy, dest, lines, grid->Results(), chooser);
        form->show();
    }
    void Reopen()
    {
        form = std::make_unique<TfCM2SubFolders>(nullptr, true, dest, lines, grid->Results(), chooser);
        form->show();
    }
    std::vector<QString> Captions() const
    {
        std::vector<QString> out;
        for (const QCheckBox* box : form->CriteriaBoxes)
            out.push_back(box->text());
        return out;
    }
    QCheckBox* Box(const QString& caption) const
    {
        for (QCheckBox* box : form->CriteriaBoxes)
            if (box->text() == caption)
                return box;
        return nullptr;
    }
    // A right-click where the user does it: on a box, or on the empty part
    // of the criteria box.
    void RightClick(QWidget* on, QPoint at = QPoint(5, 5))
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, on->mapToGlobal(at));
        QCoreApplication::sendEvent(on, &event);
    }
    QString Preview() const { return form->lDestSubFolders->text(); }

    QString savedPrefix;
    QString savedDelimiter;
    QString dest;
    TSubFolderLines lines;
    std::shared_ptr<FakeChooser> chooser = std::make_shared<FakeChooser>();
    std::unique_ptr<TfCM2SubFolders> form;
};

TEST_F(CM2SubFoldersTest, OffersTheCriteriaTheSearchUsedWithGroupIdTicked)
{
    sCriteria all;
    all.bVideoCodec = true;
    sCriteria some = NoCriteria();
    some.VideoProportion.Value = 0;
    some.bAudioCodec = true;
    some.AudioMetadataYear = 0;
    const struct
    {
        const char* name;
        sCriteria criteria;
        std::vector<QString> captions;
    } cases[] = {
        {"none", NoCriteria(), {T(16100)}},
        {"some", some, {T(16100), T(16107), T(15919), T(15918)}},
        {"all", all, {T(16100), T(13552), T(16102), T(16103), T(16110), T(16108), T(16106), T(16107), T(15900),
                      T(15920), T(15919), T(15911), T(15912), T(15905), T(16110),
                      T(16108) + QStringLiteral(" (") + T(15950) + u')', T(16109), QStringLiteral("fps"), T(15915),
                      T(15910), T(15909), T(15908), T(15923), T(15924), T(15918)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.criteria);
        EXPECT_EQ(Captions(), c.captions);
        for (const QCheckBox* box : form->CriteriaBoxes)
            EXPECT_EQ(box->isChecked(), box == form->CriteriaBoxes.front()) << box->text().toStdString();
        EXPECT_EQ(form->CriteriaBoxes.front()->property("Kind").toInt(), eFolderNameKind::GroupId);
        EXPECT_TRUE(form->bOk->isEnabled());
    }
    // The texts of both flavours.
    EXPECT_EQ(form->windowTitle(), T(11231));
    EXPECT_EQ(form->leParentPathLabel->text(), T(11231) + u':');
    EXPECT_EQ(form->lCriteria->text(), T(10507) + u':');
    EXPECT_EQ(form->lePrefixLabel->text(), T(16001) + u':');
    EXPECT_EQ(form->leDelimiterLabel->text(), T(16120) + u':');
    EXPECT_EQ(form->lRightClick2ChangeOrder->text(), u'(' + T(16130) + u')');
    EXPECT_EQ(form->rb1SubFolderMode->text(), T(16122));
    EXPECT_EQ(form->rbNSubFoldersMode->text(), T(16123));
    EXPECT_EQ(form->bOk->text(), T(123));
    EXPECT_EQ(form->bCancel->text(), T(124));
    for (const QLineEdit* edit : {form->leParentPath, form->lePrefix, form->leDelimiter})
        EXPECT_EQ(edit->contextMenuPolicy(), Qt::NoContextMenu);
    Open(NoCriteria(), false);
    EXPECT_EQ(form->windowTitle(), T(11230));
    EXPECT_EQ(form->leParentPathLabel->text(), T(11230) + u':');
}

TEST_F(CM2SubFoldersTest, ThePreviewFollowsTheModeTheEditsAndTheTickedBoxes)
{
    sCriteria criteria = NoCriteria();
    criteria.FileSize.Value = 0;
    struct sCase
    {
        const char* name;
        const char* storedDelimiter;
        bool nSubFolders;
        bool fileSize;
        bool groupId;
        QString preview;
    };
    const sCase cases[] = {
        {"braces", "{}", false, true, true, QStringLiteral("Group_{<Group Id>}{<File size>}")},
        {"one character", "_", false, true, true, QStringLiteral("Group_<Group Id>_<File size>")},
        {"brackets", "[]", false, true, true, QStringLiteral("Group_[<Group Id>][<File size>]")},
        {"no delimiter", "", false, true, true, QStringLiteral("Group_<Group Id><File size>")},
        {"a stored delimiter too long counts as none", "{{}}", false, true, true,
         QStringLiteral("Group_<Group Id><File size>")},
        {"N subfolders", "{}", true, true, true, QStringLiteral("<Group Id>/<File size>")},
        {"nothing ticked", "{}", false, false, false, QStringLiteral("Group_")},
        {"nothing ticked, N subfolders", "_", true, false, false, QString()},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        gSettings.SubFolderDelimiter = QString::fromLatin1(c.storedDelimiter);
        Open(criteria);
        if (c.nSubFolders)
            QTest::mouseClick(form->rbNSubFoldersMode, Qt::LeftButton, {}, QPoint(4, 4));
        if (c.fileSize)
            QTest::mouseClick(Box(T(16106)), Qt::LeftButton, {}, QPoint(4, 4));
        if (!c.groupId)
            QTest::mouseClick(Box(T(16100)), Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(Preview(), c.preview);
        EXPECT_EQ(form->bOk->isEnabled(), c.fileSize || c.groupId);
        EXPECT_EQ(form->lePrefix->isEnabled(), !c.nSubFolders);
        EXPECT_EQ(form->leDelimiter->isEnabled(), !c.nSubFolders);
        EXPECT_EQ(form->imNSubFoldersMode->isVisible(), c.nSubFolders);
        EXPECT_EQ(gSettings.SubFolderDelimiter.Get(), QString::fromLatin1(c.storedDelimiter));
    }
    // Back to one subfolder.
    QTest::mouseClick(form->rb1SubFolderMode, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(form->lePrefix->isEnabled());
    EXPECT_FALSE(form->imNSubFoldersMode->isVisible());
    EXPECT_EQ(Preview(), QStringLiteral("Group_"));
}

TEST_F(CM2SubFoldersTest, TheEditsAreCleanedAndStoredAtEveryChange)
{
    // A stored delimiter with a character names may not hold.
    gSettings.SubFolderDelimiter = QStringLiteral("x|");
    Open(NoCriteria());
    EXPECT_EQ(form->leDelimiter->text(), QStringLiteral("x"));
    EXPECT_EQ(gSettings.SubFolderDelimiter.Get(), QStringLiteral("x"));
    const struct
    {
        const char* name;
        QString typed;
        bool pasted;
        QString kept;
    } cases[] = {
        {"a letter and a slash", QStringLiteral("a/"), false, QStringLiteral("a")},
        {"a question mark and a colon pasted", QStringLiteral("?:"), true, QString()},
        {"three characters typed", QStringLiteral("abc"), false, QStringLiteral("ab")},
        {"a backslash and a bar", QStringLiteral("\\|"), false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form->leDelimiter->clear();
        form->leDelimiter->setFocus();
        if (c.pasted) {
            form->leDelimiter->insert(c.typed);
        } else {
            QTest::keyClicks(form->leDelimiter, c.typed);
        }
        EXPECT_EQ(form->leDelimiter->text(), c.kept);
        EXPECT_EQ(gSettings.SubFolderDelimiter.Get(), c.kept);
    }
    // The prefix keeps every character, and Cancel keeps what was stored.
    form->lePrefix->clear();
    QTest::keyClicks(form->lePrefix, QStringLiteral("Dup:"));
    QTest::keyClicks(form->leDelimiter, QStringLiteral("-"));
    EXPECT_EQ(Preview(), QStringLiteral("Dup:<Group Id>"));
    QTest::mouseClick(form->bCancel, Qt::LeftButton);
    EXPECT_EQ(form->result(), mrCancel);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(dest.isEmpty());
    Reopen();
    EXPECT_EQ(form->lePrefix->text(), QStringLiteral("Dup:"));
    EXPECT_EQ(form->leDelimiter->text(), QStringLiteral("-"));
    // Escape cancels.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), mrCancel);
}

TEST_F(CM2SubFoldersTest, OnlyTickedBoxesMoveFromTheMenu)
{
    sCriteria criteria = NoCriteria();
    criteria.FileName = 0;
    criteria.FileSize.Value = 0;
    Open(criteria);
    QCheckBox* a = Box(T(16100));
    QCheckBox* b = Box(T(13552));
    QCheckBox* c = Box(T(16106));
    ASSERT_EQ(form->CriteriaBoxes, (QList<QCheckBox*>{a, b, c}));
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(4, 4));

    // The empty part of the box: only the selection items.
    RightClick(form->sbCriteria->widget(), QPoint(5, form->sbCriteria->widget()->height() - 3));
    EXPECT_TRUE(form->pmCriteria->isVisible());
    EXPECT_FALSE(form->miUp->isVisible());
    EXPECT_FALSE(form->miDown->isVisible());
    EXPECT_FALSE(form->miSeparator0->isVisible());
    EXPECT_TRUE(form->miSelectAll->isVisible());
    EXPECT_TRUE(form->miUnselectAll->isVisible());
    form->pmCriteria->hide();
    // An unticked box: both disabled.
    RightClick(b);
    EXPECT_TRUE(form->miUp->isVisible());
    EXPECT_FALSE(form->miUp->isEnabled());
    EXPECT_FALSE(form->miDown->isEnabled());
    form->pmCriteria->hide();
    RightClick(a);
    EXPECT_FALSE(form->miUp->isEnabled());
    EXPECT_TRUE(form->miDown->isEnabled());
    // ↓ on A swaps it with C, over B, which stays.
    const QPoint topA = a->pos();
    const QPoint topC = c->pos();
    form->miDown->trigger();
    form->pmCriteria->hide();
    EXPECT_EQ(form->CriteriaBoxes, (QList<QCheckBox*>{c, b, a}));
    EXPECT_EQ(c->pos(), topA);
    EXPECT_EQ(a->pos(), topC);
    EXPECT_EQ(Preview(), QStringLiteral("Group_{<File size>}{<Group Id>}"));
    EXPECT_EQ(c->nextInFocusChain(), b);
    RightClick(a);
    EXPECT_TRUE(form->miUp->isEnabled());
    EXPECT_FALSE(form->miDown->isEnabled());
    form->miUp->trigger();
    form->pmCriteria->hide();
    EXPECT_EQ(form->CriteriaBoxes, (QList<QCheckBox*>{a, b, c}));
    // Select all and unselect all.
    form->miSelectAll->trigger();
    EXPECT_EQ(Preview(), QStringLiteral("Group_{<Group Id>}{<File name>}{<File size>}"));
    form->miUnselectAll->trigger();
    EXPECT_EQ(Preview(), QStringLiteral("Group_"));
    EXPECT_FALSE(form->bOk->isEnabled());
}

TEST_F(CM2SubFoldersTest, EachWheelStepScrollsOneLine)
{
    sCriteria all;
    all.bVideoCodec = true;
    Open(all);
    ASSERT_EQ(form->CriteriaBoxes.size(), 25);
    QScrollBar* bar = form->sbCriteria->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const auto wheel = [&](int delta) {
        QWidget* viewport = form->sbCriteria->viewport();
        const QPointF at(20, 20);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    };
    const int line = form->CriteriaBoxes[1]->y() - form->CriteriaBoxes[0]->y();
    wheel(-120);
    EXPECT_EQ(bar->value(), line);
    wheel(-120);
    EXPECT_EQ(bar->value(), 2 * line);
    wheel(120);
    EXPECT_EQ(bar->value(), line);
}

TEST_F(CM2SubFoldersTest, OkNeedsAnExistingFolderAndGivesOneLinePerGroup)
{
    TScanItem* m1 = File(QStringLiteral("a/m1"), "one");
    TScanItem* d1 = File(QStringLiteral("a/d1"), "one");
    TScanItem* m2 = File(QStringLiteral("b/m2"), "two!");
    TScanItem* d2 = File(QStringLiteral("b/d2"), "two!");
    const QString start = root + QStringLiteral("/start");
    const QString chosen = root + QStringLiteral("/chosen");
    ASSERT_TRUE(QDir().mkpath(start));
    ASSERT_TRUE(QDir().mkpath(chosen));
    dest = start;
    // The grid of the fixture's search, with its two groups.
    Show({{m1, d1}, {m2, d2}});
    form = std::make_unique<TfCM2SubFolders>(nullptr, true, dest, lines, grid->Results(), chooser);
    form->show();
    EXPECT_EQ(form->leParentPath->text(), start);

    // "..." starts in the folder passed in, whatever the edit holds.
    form->leParentPath->setText(root + QStringLiteral("/typed"));
    chooser->chosen = chosen;
    QTest::mouseClick(form->bPath, Qt::LeftButton);
    EXPECT_EQ(chooser->starts, std::vector<QString>{start});
    EXPECT_EQ(form->leParentPath->text(), chosen);

    for (const QString& wrong : {QString(), root + QStringLiteral("/missing"), root + QStringLiteral("/a/m1")}) {
        SCOPED_TRACE(wrong.toStdString());
        shown.clear();
        kinds.clear();
        form->leParentPath->setText(wrong);
        QTest::mouseClick(form->bOk, Qt::LeftButton);
        EXPECT_EQ(shown, std::vector<QString>{T(10870)});
        EXPECT_EQ(kinds, std::vector<int>{eMsgDlgKind::Error});
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(dest, start);
        EXPECT_TRUE(lines.empty());
    }
    form->leParentPath->setText(chosen);
    QTest::mouseClick(form->bOk, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), mrOk);
    EXPECT_EQ(dest, chosen);
    EXPECT_EQ(lines, (TSubFolderLines{{GroupOf(m1), QStringLiteral("Group_{000001}")},
                                      {GroupOf(m2), QStringLiteral("Group_{000002}")}}));
}

// The dialog needs the results, not a grid: the lines are those of the
// groups the results show; results of no search offer "Group Id" alone.
TEST_F(CM2SubFoldersTest, MakesTheLinesOfResultsWithoutAGrid)
{
    Make(NoCriteria());
    TScanItem* m1 = File(QStringLiteral("a/m1"), "one");
    TScanItem* d1 = File(QStringLiteral("a/d1"), "one");
    TScanItem* m2 = File(QStringLiteral("b/m2"), "two!");
    TScanItem* d2 = File(QStringLiteral("b/d2"), "two!");
    TGroupItems* first = Pool(0)->NewGroup(m1, d1);
    TGroupItems* second = Pool(0)->NewGroup(m2, d2);
    dest = root;
    for (TScan* search : {scan.get(), static_cast<TScan*>(nullptr)}) {
        SCOPED_TRACE(search != nullptr ? "of the search" : "of no search");
        TScanResults results(search);
        results.InsertGroups({second, first});
        lines.clear();
        form = std::make_unique<TfCM2SubFolders>(nullptr, true, dest, lines, results, chooser);
        form->show();
        EXPECT_EQ(Captions(), std::vector<QString>{T(16100)});
        QTest::mouseClick(form->bOk, Qt::LeftButton);
        EXPECT_EQ(form->result(), mrOk);
        // Named by their places: the last inserted comes first.
        EXPECT_EQ(lines, (TSubFolderLines{{first, QStringLiteral("Group_{000001}")},
                                          {second, QStringLiteral("Group_{000002}")}}));
        EXPECT_TRUE(grid->Results().Groups().empty());
        form.reset();
    }
}

// The dialog as the grid's commands open it, modal: act runs on it once it
// shows; the job the command starts is waited for.
class CM2SubFoldersJobTest : public CM2SubFoldersTest
{
protected:
    void SetUp() override
    {
        CM2SubFoldersTest::SetUp();
        savedDest = gSettings.LastDestPath.Get();
        out = root + QStringLiteral("/out");
        ASSERT_TRUE(QDir().mkpath(out));
        gSettings.LastDestPath = out;
    }
    void TearDown() override
    {
        gSettings.LastDestPath = savedDest;
        CM2SubFoldersTest::TearDown();
    }
    void Command(bool move, const std::function<void(TfCM2SubFolders&)>& act)
    {
        grid->Controller().SetSubDirsDialog(std::make_shared<TSubDirsDialog>(chooser));
        bool acted = false;
        QTimer::singleShot(0, grid.get(), [&] {
            auto* dialog = dynamic_cast<TfCM2SubFolders*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            acted = true;
            act(*dialog);
        });
        if (move)
            grid->Controller().miSelMoveToSubDirsClick();
        else
            grid->Controller().miSelCopyToSubDirsClick();
        EXPECT_TRUE(acted);
        while (grid->Results().AttachedJob() != nullptr)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    static void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, 4)); }
    QByteArray Read(const QString& relative) const
    {
        return testutil::ReadBytes(testutil::PathBytes(root + u'/' + relative));
    }

    QString savedDest;
    QString out;
};

TEST_F(CM2SubFoldersJobTest, NoCopyOrMoveIntoSubfoldersReplacesOrLosesAFile)
{
    // Two groups of one size, whose files x.jpg get one line in N-subfolders
    // mode with the size alone.
    TScanItem* m1 = File(QStringLiteral("a/m1"), "1111");
    TScanItem* x1 = File(QStringLiteral("a/x.jpg"), "1111");
    TScanItem* m2 = File(QStringLiteral("b/m2"), "2222");
    TScanItem* x2 = File(QStringLiteral("b/x.jpg"), "2222");
    TScanItem* m3 = File(QStringLiteral("c/m3"), "33333");
    TScanItem* y3 = File(QStringLiteral("c/y.jpg"), "33333");
    TScanItem* z3 = File(QStringLiteral("c/z.jpg"), "33333");
    TScanItem* w3 = File(QStringLiteral("c/w.jpg"), "33333");
    Show({{m1, x1}, {m2, x2}, {m3, y3, z3, w3}});
    for (TScanItem* item : {x1, x2, y3, z3, w3})
        grid->Results().SelectItem(item);
    // A folder of the third group's line is there, with a y.jpg of its own;
    // w.jpg changed since the search.
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/5")));
    ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(out + QStringLiteral("/5/y.jpg")), "old"));
    ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(root + QStringLiteral("/c/w.jpg")), "33334"));
    Command(false, [](TfCM2SubFolders& dialog) {
        Click(dialog.rbNSubFoldersMode);
        Click(dialog.CriteriaBoxes[0]); // Group Id off
        for (QCheckBox* box : dialog.CriteriaBoxes)
            if (box->text() == GetLangText(16106))
                Click(box);
        EXPECT_EQ(dialog.lDestSubFolders->text(), QStringLiteral("<File size>"));
        Click(dialog.bOk);
    });
    EXPECT_EQ(testutil::ReadBytes(testutil::PathBytes(out + QStringLiteral("/4/x.jpg"))), "1111");
    EXPECT_EQ(State(x1), 0);
    EXPECT_EQ(State(x2), 1);
    EXPECT_EQ(Error(x2), ERROR_FILE_EXISTS);
    EXPECT_EQ(testutil::ReadBytes(testutil::PathBytes(out + QStringLiteral("/5/y.jpg"))), "old");
    EXPECT_EQ(State(y3), 1);
    EXPECT_EQ(testutil::ReadBytes(testutil::PathBytes(out + QStringLiteral("/5/z.jpg"))), "33333");
    EXPECT_EQ(State(z3), 0);
    EXPECT_EQ(State(w3), 1);
    EXPECT_EQ(Error(w3), ERROR_FILE_INVALID);
    EXPECT_EQ(testutil::FolderEntries(testutil::PathBytes(out + QStringLiteral("/5"))),
              (std::vector<QByteArray>{"y.jpg", "z.jpg"}));
    // The file changed since the search is named.
    EXPECT_EQ(shown.back(), T(11494) + u' ' + T(11496) + QStringLiteral("\r\n") + T(11497) + QStringLiteral("\r\n\r\n")
                                + T(18125) + QStringLiteral("\r\n") + root + QStringLiteral("/c/w.jpg"));

    // The same as a move: what is refused stays where it was, and only what
    // moved shows as moved.
    shown.clear();
    grid->Results().UnselectAll();
    for (TScanItem* item : {x1, x2, y3, z3, w3})
        grid->Results().SelectItem(item);
    const QString moved = root + QStringLiteral("/moved");
    ASSERT_TRUE(QDir().mkpath(moved));
    gSettings.LastDestPath = moved;
    ASSERT_TRUE(QDir().mkpath(moved + QStringLiteral("/Group_{000003}")));
    ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(moved + QStringLiteral("/Group_{000003}/z.jpg")), "other"));
    Command(true, [](TfCM2SubFolders& dialog) { Click(dialog.bOk); });
    EXPECT_EQ(State(x1), 4);
    EXPECT_EQ(State(x2), 4);
    EXPECT_EQ(State(y3), 4);
    EXPECT_EQ(State(z3), 1);
    EXPECT_EQ(State(w3), 1);
    EXPECT_EQ(Read(QStringLiteral("moved/Group_{000001}/x.jpg")), "1111");
    EXPECT_EQ(Read(QStringLiteral("moved/Group_{000002}/x.jpg")), "2222");
    EXPECT_EQ(Read(QStringLiteral("moved/Group_{000003}/y.jpg")), "33333");
    EXPECT_EQ(Read(QStringLiteral("moved/Group_{000003}/z.jpg")), "other");
    EXPECT_EQ(Read(QStringLiteral("c/z.jpg")), "33333");
    EXPECT_EQ(Read(QStringLiteral("c/w.jpg")), "33334");
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/a/x.jpg")));
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(CM2SubFoldersJobTest, TheLinesStayWithTheirGroupsWhateverTheGridDoesAfter)
{
    TScanItem* m1 = File(QStringLiteral("a/m1"), "one");
    TScanItem* d1 = File(QStringLiteral("a/d1"), "one");
    TScanItem* m2 = File(QStringLiteral("b/m2"), "two!");
    TScanItem* d2 = File(QStringLiteral("b/d2"), "two!");
    Show({{m1, d1}, {m2, d2}});
    dest = out;
    form = std::make_unique<TfCM2SubFolders>(nullptr, true, dest, lines, grid->Results(), chooser);
    form->show();
    Click(form->bOk);
    ASSERT_EQ(lines.size(), 2u);
    // The rows change places and a group arrives before the job starts.
    grid->Results().ReverseGroupList();
    TScanItem* m3 = File(QStringLiteral("c/m3"), "three");
    TScanItem* d3 = File(QStringLiteral("c/d3"), "three");
    Show({{m3, d3}});
    for (TScanItem* item : {d1, d2, d3})
        grid->Results().SelectItem(item);
    grid->Controller().CopySelectedItems(dest, true, &lines);
    while (grid->Results().AttachedJob() != nullptr)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(Read(QStringLiteral("out/Group_{000001}/d1")), "one");
    EXPECT_EQ(Read(QStringLiteral("out/Group_{000002}/d2")), "two!");
    EXPECT_EQ(State(d3), 1);
    EXPECT_EQ(Error(d3), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(testutil::FolderEntries(testutil::PathBytes(out)),
              (std::vector<QByteArray>{"Group_{000001}", "Group_{000002}"}));
}

} // namespace
} // namespace scantest
