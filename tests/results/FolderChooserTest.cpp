// The desktop's chooser of several folders or files, offscreen: the dialog
// is worked as a user works it (Ctrl+clicks in its list), and what comes back
// is checked against the disk.

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/EventWait.h"
#include "common/LogCapture.h"
#include "common/TestUtil.h"
#include "platform/UserAccount.h"
#include "results/ScanGridExport.h"
#include "results/ScanGridFileActions.h"

namespace {

// Runs act on the file dialog once the loop that shows it runs.
void WhenDialogShown(std::function<void(QFileDialog&)> act, QDeadlineTimer deadline = QDeadlineTimer(20000))
{
    QTimer::singleShot(0, [act, deadline] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            act(*dialog);
        else if (!deadline.hasExpired())
            WhenDialogShown(act, deadline);
        else
            ADD_FAILURE() << "the dialog did not show";
    });
}

// Clicks the dialog's button, as the user ends it.
void Press(QFileDialog& dialog, QDialogButtonBox::StandardButton which)
{
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    QPushButton* button = box->button(which);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

// The dialog's list of the current folder.
QAbstractItemView* ListOf(QFileDialog& dialog)
{
    return dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
}

// Ctrl+clicks each named entry of the dialog's list, once the list shows them all.
void CtrlClick(QFileDialog& dialog, const QStringList& names)
{
    QAbstractItemView* list = ListOf(dialog);
    ASSERT_NE(list, nullptr);
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const auto indexOf = [&](const QString& name) {
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row)
            if (model->index(row, 0, root).data().toString() == name)
                return model->index(row, 0, root);
        return QModelIndex();
    };
    ASSERT_TRUE(testutil::ProcessEventsUntil(
        [&] {
            for (const QString& name : names)
                if (!indexOf(name).isValid())
                    return false;
            return true;
        },
        20000));
    list->clearSelection();
    for (const QString& name : names) {
        list->scrollTo(indexOf(name));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->visualRect(indexOf(name)).center());
    }
}

class FolderChooserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        for (const char* name : {"a", "b", "c"})
            ASSERT_EQ(::mkdir(testutil::PathBytes(root + u'/' + QLatin1String(name)).constData(), 0755), 0);
        ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(root + QStringLiteral("/f1.txt")), "1"));
        ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(root + QStringLiteral("/f2.txt")), "2"));
    }

    QTemporaryDir dir;
    QString root;
    TFolderChooser chooser;
};

TEST_F(FolderChooserTest, SeveralFoldersArePickedInTheDialogsOwnListFromTheStartingFolder)
{
    bool acted = false;
    WhenDialogShown([&](QFileDialog& dialog) {
        acted = true;
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        EXPECT_EQ(ListOf(dialog)->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_EQ(dialog.directory().absolutePath(), root);
        CtrlClick(dialog, {QStringLiteral("c"), QStringLiteral("a")});
        Press(dialog, QDialogButtonBox::Open);
    });
    QStringList folders{QStringLiteral("kept until chosen")};
    ASSERT_TRUE(chooser.ChooseFolders(root, folders));
    EXPECT_TRUE(acted);
    folders.sort();
    EXPECT_EQ(folders, (QStringList{root + QStringLiteral("/a"), root + QStringLiteral("/c")}));
}

TEST_F(FolderChooserTest, ACancelledChoiceChangesNothing)
{
    for (const bool files : {false, true}) {
        WhenDialogShown([](QFileDialog& dialog) { Press(dialog, QDialogButtonBox::Cancel); });
        QStringList chosen{QStringLiteral("before")};
        EXPECT_FALSE(files ? chooser.ChooseFiles(root, chosen) : chooser.ChooseFolders(root, chosen)) << files;
        EXPECT_EQ(chosen, QStringList{QStringLiteral("before")}) << files;
    }
}

TEST_F(FolderChooserTest, SeveralExistingFilesComeBackWithTheirFullPaths)
{
    WhenDialogShown([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
        CtrlClick(dialog, {QStringLiteral("f1.txt"), QStringLiteral("f2.txt")});
        Press(dialog, QDialogButtonBox::Open);
    });
    QStringList files;
    ASSERT_TRUE(chooser.ChooseFiles(root, files));
    files.sort();
    EXPECT_EQ(files, (QStringList{root + QStringLiteral("/f1.txt"), root + QStringLiteral("/f2.txt")}));
}

TEST_F(FolderChooserTest, DialogsOpenInTheirLastFolderElseInTheUsersHome)
{
    // Left to itself a dialog opens in the program's working folder, which
    // the test makes a folder of its own.
    const QString home = GetUserProfileDir();
    ASSERT_TRUE(QDir(home).exists());
    QTemporaryDir working;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    // The copy and move chooser: its folder when it exists, else the home.
    const std::pair<QString, QString> starts[] = {
        {root + QStringLiteral("/b"), root + QStringLiteral("/b")},
        {QString(), home},
        {root + QStringLiteral("/gone"), home},
    };
    for (const auto& [start, opened] : starts) {
        WhenDialogShown([&, opened = opened](QFileDialog& dialog) {
            EXPECT_EQ(dialog.directory().absolutePath(), opened);
            Press(dialog, QDialogButtonBox::Cancel);
        });
        QString folder;
        EXPECT_FALSE(chooser.ChooseFolder(start, folder)) << qPrintable(start);
    }
    // The export's save dialog: the home at first, then the folder of the
    // last export saved, also from another page's dialog.
    TExportSaveDialog::LastFolder.clear();
    TExportSaveDialog first;
    const QString chosen = root + QStringLiteral("/a/groups.csv");
    WhenDialogShown([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.directory().absolutePath(), home);
        dialog.selectFile(chosen);
        Press(dialog, QDialogButtonBox::Save);
    });
    QString path;
    ASSERT_TRUE(first.Execute(QStringLiteral("csv"), kCsvExportFilter, path));
    EXPECT_EQ(path, chosen);
    TExportSaveDialog second;
    WhenDialogShown([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.directory().absolutePath(), root + QStringLiteral("/a"));
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(second.Execute(QStringLiteral("json"), kJsonExportFilter, path));
    TExportSaveDialog::LastFolder.clear();
    QDir::setCurrent(before);
}

// A chosen folder that is gone by the time the dialog hands it back (as a
// name the dialog could not hand back as it is would be) is left out with a
// Warning, never replaced by another; the other chosen folder still comes back.
TEST_F(FolderChooserTest, AChosenFolderThatDoesNotExistAsGivenIsLeftOutWithAWarning)
{
    testutil::TLogCapture log;
    WhenDialogShown([&](QFileDialog& dialog) {
        CtrlClick(dialog, {QStringLiteral("b"), QStringLiteral("c")});
        ASSERT_EQ(::rmdir(testutil::PathBytes(root + QStringLiteral("/c")).constData()), 0);
        Press(dialog, QDialogButtonBox::Open);
    });
    QStringList folders;
    ASSERT_TRUE(chooser.ChooseFolders(root, folders));
    EXPECT_EQ(folders, QStringList{root + QStringLiteral("/b")});
    EXPECT_EQ(log.DescriptionsOf(QStringLiteral("ScanGrid")),
              std::vector<QString>{QStringLiteral("The chosen name does not exist as given")});
}

} // namespace
