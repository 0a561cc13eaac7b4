// The configuration page as the user works it: the factory values and the
// two resets, the ribbon switch, the expert switches, the storage folder's
// two buttons, the Expert sheet and the proxy button.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTest>
#include <QSet>
#include <QTabBar>
#include <QTimer>

#include "BuildTheme.h"
#include "app/Lang.h"
#include "app/Logs.h"
#include "app/MsgDlg.h"
#include "common/EventWait.h"
#include "common/FakeFileManager.h"
#include "common/LogCapture.h"
#include "common/MainWindowTest.h"
#include "common/PrivateBus.h"
#include "common/RecordingOpener.h"
#include "common/UserFolders.h"
#include "lib/LibSpec.h"
#include "lib/StorageFolder.h"
#include "widgets/PageControl.h"
#include "platform/FileNameCodec.h"
#include "platform/Registry.h"
#include "platform/SystemPath.h"
#include "platform/UserAccount.h"
#include "startup/CommandLine.h"
#include "startup/CrashFiles.h"
#include "startup/Settings.h"
#include "themes/ThemeFonts.h"
#include "ui/MainControls.h"
#include "ui/MsgDlgForm.h"
#include "ui/Main.h"
#include "ui/Proxy.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

// The option controls with their factory values, in the order the defaults
// are given: a check box "1" or "0", a drop-down its index, an edit its text.
std::vector<std::pair<QString, QString>> FactoryValues()
{
    return {
        {"cbShowHint", "1"}, {"cbNoSoundEffects", "0"}, {"cbShowCellHint", "1"}, {"cbRibbonVisible", "1"},
        {"cbKeepSystemAwake", "1"}, {"leSleepModeThresholdDuration", "0"}, {"cbIgnoreReadOnly", "1"},
        {"cbScanHiddenFolders", "1"}, {"cbScanHiddenFiles", "1"}, {"cbScanArchives", "0"},
        {"cbScanSystemFolders", "1"}, {"cbFollowJunctionPoints", "0"}, {"cbDateFormat", "0"},
        {"eTrash", GetStorageDir()}, {"cbMaxThreads", "0"}, {"cbCrashMode", "0"},
        {"cbIdentifySubGroupsSameContentFileX", "0"}, {"cbIdentifySubGroupsSameContentImage", "1"},
        {"cbIdentifySubGroupsSameContentVideo", "0"}, {"cbIdentifySubGroupsSameContentAudio", "1"},
        {"cbCompareDurationVideo", "1"}, {"cbCompareDurationAudio", "1"}, {"cbLogLevel3", "0"},
        {"cbSpeedVsAccuracy", "1"}, {"cbDisplayGroupsWith1Item", "0"}, {"leCsvSeparator", ","},
        {"cbShowParamsExpert", "0"}, {"cbAutoHideEmptyGroups", "0"}, {"cbCheckNewVersion", "1"},
        {"cbDebugMode", "0"}, {"cbItemDateType", "2"}, {"cbShowExif", "1"}, {"cbShowHiddenShares", "1"},
        {"cbAlsoDeleteEmptySystemDirs", "0"}, {"cbDuplFoldersFastMode", "0"}, {"cbConfimationQuitWhenResults", "1"},
        {"cbConfirmRemoveDupl", "0"}, {"cbConfirmRemoveAllDupl", "0"}, {"cbConfirmRemoveSystemFiles", "0"},
        {"cbConfirmMasterFileReplacement", "0"}, {"cbConfirmMove2StorageFolder", "0"},
        {"cbRegroupEmptyMetadata", "0"}, {"leImageMargin100Value", "0"}, {"cbImageMargin100Mode", "0"},
        {"cbVideoAnalysisMode", "0"}, {"leSelectionOpenMaxFiles", "20"}, {"cbProcessExcludedFiles", "0"},
        {"leAutoPurgeCacheFileSize", "100"}, {"leAutoPurgeCacheFileDays", "30"}, {"cbAutoPurgeCacheFileSize", "1"},
        {"leArchivesSizeMax", "100"}, {"cbArchivesSizeMax", "2"}, {"leArchivesFileSizeMax", "10"},
        {"cbArchivesFileSizeMax", "2"}, {"cbArchivesScanArchivesUnalterable", "0"}, {"cbArchivesLikeFolder", "0"},
    };
}

QString ValueOf(const QWidget* control)
{
    if (const auto* box = qobject_cast<const QCheckBox*>(control))
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (const auto* list = qobject_cast<const QComboBox*>(control))
        return QString::number(list->currentIndex());
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    return QStringLiteral("?");
}

// Every option somewhere else than its factory value.
void Scramble(QWidget* control)
{
    if (auto* box = qobject_cast<QCheckBox*>(control))
        box->toggle();
    else if (auto* list = qobject_cast<QComboBox*>(control))
        list->setCurrentIndex(list->currentIndex() == list->count() - 1 ? 0 : list->count() - 1);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(edit->text() + QStringLiteral("7"));
}

// The options' states and the cloud rows, by name.
std::vector<std::pair<QString, QString>> Snapshot(const TfMain& m)
{
    std::vector<std::pair<QString, QString>> values;
    for (const auto& [name, value] : FactoryValues())
        values.emplace_back(name, ValueOf(m.findChild<QWidget*>(name)));
    for (const QLineEdit* edit : m.findChildren<QLineEdit*>(QRegularExpression(QStringLiteral("^eCloud"))))
        values.emplace_back(edit->objectName(), edit->text());
    return values;
}

// A click on the box itself, where its indicator is.
void ClickBox(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

bool ExpertShown(const TfMain& m)
{
    return m.pcParams->isTabVisible(m.pcParams->indexOf(m.tsParamsExpert));
}

// Sets or clears the immutable flag, which keeps a file from deletion even
// by root; false where the file system or the user cannot set it.
bool SetImmutable(const QString& file, bool on)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

class MainParamsTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        gCommandLineParams = TCommandLineParams();
        gSettings.NumMaxThreadsX32 = 24;
        gSettings.AppliTop = gSettings.AppliLeft = gSettings.AppliWidth = gSettings.AppliHeight = -1;
        // The own table's texts; the window frees the language manager.
        lang = new TLang(dir.filePath(QStringLiteral("NoLang")), QStringLiteral("<Quenlowe>"));
        gLang = lang;
        ASSERT_TRUE(lang->SetLangSource(TLang::kLocalIfNotInDll));
        RecordMessages();
        answer = mrYes;
    }
    void TearDown() override
    {
        if (gLang == lang)
            delete lang;
        gLang = nullptr;
        gSettings.EnumNet = 0;
        gSettings.EnumIpScan = 0;
        gSettings.ScanOnStart = 0;
    }

    QString MakeFile(const QString& path, const QByteArray& bytes = "x")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QStringList Texts() const
    {
        QStringList out;
        for (const auto& m : shown)
            out << m.text;
        return out;
    }
    QList<int> Kinds() const
    {
        QList<int> out;
        for (const auto& m : shown)
            out << m.kind;
        return out;
    }

    TLang* lang = nullptr;
    testutil::TLogCapture log;
};

} // namespace

// Every option scrambled, then the defaults: each control takes its factory
// value in the order of the table, its handler running as it changes; the
// cloud rows take theirs.
TEST_F(MainParamsTest, ControlDefaultsPutEveryOptionBackInItsOrder)
{
    TfMain m;
    m.show();
    QStringList changed;
    for (const auto& [name, value] : FactoryValues()) {
        QWidget* control = m.findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr) << name.toStdString();
        Scramble(control);
        ASSERT_NE(ValueOf(control), value) << name.toStdString();
        const QString n = name;
        if (auto* box = qobject_cast<QCheckBox*>(control))
            QObject::connect(box, &QCheckBox::toggled, &m, [&changed, n] { changed << n; });
        else if (auto* list = qobject_cast<QComboBox*>(control))
            QObject::connect(list, &QComboBox::currentIndexChanged, &m, [&changed, n] { changed << n; });
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            QObject::connect(edit, &QLineEdit::textChanged, &m, [&changed, n] { changed << n; });
    }
    for (QLineEdit* edit : m.findChildren<QLineEdit*>(QRegularExpression(QStringLiteral("^eCloud"))))
        edit->setText(QStringLiteral("scrambled"));
    // The switches' handlers ran as they were scrambled.
    EXPECT_FALSE(m.pRibbon->isVisible());
    EXPECT_TRUE(ExpertShown(m));
    EXPECT_EQ(gLogs->LevelIndex(), 3);
    EXPECT_TRUE(m.DebugModeOn);
    EXPECT_TRUE(m.windowTitle().startsWith(QLatin1String("<Debug mode set> ")));

    m.SetControlDefaults();

    QStringList order;
    for (const auto& [name, value] : FactoryValues()) {
        order << name;
        EXPECT_EQ(ValueOf(m.findChild<QWidget*>(name)), value) << name.toStdString();
    }
    EXPECT_EQ(changed, order);
    const auto clouds = DefaultCloudFolders(GetAccountHomeDir(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(m.eCloudOneDriveName->text(), clouds[0].Name);
    EXPECT_EQ(m.eCloudOneDrivePathFilename->text(), clouds[0].Path);
    EXPECT_EQ(m.eCloudXName->text(), QString());
    // And so did their handlers on the way back.
    EXPECT_TRUE(m.pRibbon->isVisible());
    EXPECT_FALSE(ExpertShown(m));
    EXPECT_EQ(gLogs->LevelIndex(), 2);
    EXPECT_FALSE(gCrashFiles->CrashModeOn);
    EXPECT_FALSE(m.DebugModeOn);
    EXPECT_FALSE(m.windowTitle().contains(QLatin1String("Debug")));
}

// The configuration reset: the normal settings, the options, "VRX Blue"
// chosen and applied with layout and texts; the Expert sheet hides and the
// ribbon comes back. Without "VRX Blue" the chosen theme stays.
TEST_F(MainParamsTest, RestoringTheDefaultConfiguration)
{
    const testutil::TBuildThemeScope vrx;
    const testutil::TBuildThemeScope other(QStringLiteral("VRX Blue"), QStringLiteral("Other"));
    ASSERT_TRUE(vrx.Installed() && other.Installed());
    gSettings.Theme.Set(QStringLiteral("Other"));
    TfMain m;
    int layouts = 0;
    m.ThemeLayoutStep = [&layouts] { ++layouts; };
    m.show();
    ASSERT_EQ(m.cbThemes->currentText(), QStringLiteral("Other"));
    m.cbShowParamsExpert->setChecked(true);
    m.cbRibbonVisible->setChecked(false);
    m.cbCheckNewVersion->setChecked(false);
    gSettings.ThumbCachePhoto = 0;
    gSettings.NumStarts = 9; // kept by the normal reset

    QTest::mouseClick(m.bParamsDefault, Qt::LeftButton);

    EXPECT_TRUE(shown.empty()); // nothing is asked
    EXPECT_EQ(gSettings.ThumbCachePhoto.load(), 2);
    EXPECT_EQ(gSettings.NumStarts.load(), 9);
    EXPECT_TRUE(m.cbCheckNewVersion->isChecked());
    EXPECT_EQ(m.cbThemes->currentText(), QStringLiteral("VRX Blue"));
    EXPECT_EQ(gThemeFonts->Name, QStringLiteral("VRX Blue"));
    EXPECT_EQ(layouts, 1);
    EXPECT_FALSE(ExpertShown(m));
    EXPECT_TRUE(m.pRibbon->isVisible());
    EXPECT_TRUE(m.cbRibbonVisible->isChecked());

    // A list without "VRX Blue" keeps its choice.
    m.cbThemes->removeItem(m.cbThemes->findText(QStringLiteral("VRX Blue")));
    m.cbThemes->setCurrentIndex(m.cbThemes->findText(QStringLiteral("Other")));
    m.bParamsDefaultClick();
    EXPECT_EQ(m.cbThemes->currentText(), QStringLiteral("Other"));
    EXPECT_EQ(gThemeFonts->Name, QStringLiteral("Other"));
    EXPECT_EQ(layouts, 2);
}

// The factory reset asks first with the program's name: No changes neither
// the settings nor the options; Yes resets the settings fully and the
// options, and leaves the theme.
TEST_F(MainParamsTest, RestoringTheFactorySettingsAsksFirst)
{
    TfMain m;
    int layouts = 0;
    m.ThemeLayoutStep = [&layouts] { ++layouts; };
    const QString theme = m.cbThemes->currentText();
    m.cbScanArchives->setChecked(true);
    m.leCsvSeparator->setText(QStringLiteral(";"));
    m.eCloudXName->setText(QStringLiteral("Mine"));
    gSettings.ThumbCachePhoto = 0;
    gSettings.NumStarts = 9;
    const auto before = Snapshot(m);

    answer = mrNo;
    QTest::mouseClick(m.bParamsDefaultLowLevel, Qt::LeftButton);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Do you really want to reinitialize all the parameters of Quenlowe?")});
    EXPECT_EQ(Kinds(), QList<int>{int(eMsgDlgKind::Confirmation)});
    EXPECT_EQ(Snapshot(m), before);
    EXPECT_EQ(gSettings.ThumbCachePhoto.load(), 0);
    EXPECT_EQ(gSettings.NumStarts.load(), 9);

    answer = mrYes;
    QTest::mouseClick(m.bParamsDefaultLowLevel, Qt::LeftButton);
    // The full reset turns discovery back on; this test's window never
    // activates, and the fixture turns it off again.
    EXPECT_EQ(gSettings.ThumbCachePhoto.load(), 2);
    EXPECT_EQ(gSettings.NumStarts.load(), 0);
    EXPECT_FALSE(m.cbScanArchives->isChecked());
    EXPECT_EQ(m.leCsvSeparator->text(), QStringLiteral(","));
    EXPECT_EQ(m.eCloudXName->text(), QString());
    EXPECT_EQ(m.cbThemes->currentText(), theme);
    EXPECT_EQ(layouts, 0);
}

// The ribbon follows its option; the banner's menu entry and a double click
// on its picture untick it.
TEST_F(MainParamsTest, TheRibbonFollowsItsOption)
{
    TfMain m;
    m.show();
    ASSERT_TRUE(m.pRibbon->isVisible());
    const std::pair<const char*, std::function<void()>> hiders[] = {
        {"menu entry", [&m] { m.miHideRibbon->trigger(); }},
        {"double click", [&m] { QTest::mouseDClick(m.imgRibbon, Qt::LeftButton); }},
        {"option", [&m] { ClickBox(m.cbRibbonVisible); }},
    };
    for (const auto& [name, hide] : hiders) {
        SCOPED_TRACE(name);
        m.pcMain->setCurrentWidget(m.tsScanConfig);
        hide();
        EXPECT_FALSE(m.cbRibbonVisible->isChecked());
        EXPECT_FALSE(m.pRibbon->isVisible());
        EXPECT_EQ(m.pcMain->y(), 0);
        m.pcMain->setCurrentWidget(m.tsParams);
        ClickBox(m.cbRibbonVisible);
        EXPECT_TRUE(m.pRibbon->isVisible());
        EXPECT_EQ(m.pcMain->y(), m.pRibbon->height());
    }
}

// Log level, debug and crash mode from the expert switches: debug mode
// decides alone while it changes, whatever the level box says.
TEST_F(MainParamsTest, ExpertSwitchesSetLoggingDebugAndCrashMode)
{
    TfMain m;
    struct sCase
    {
        const char* name;
        std::function<void(TfMain&)> act;
        int level;
        bool crash;
        bool debug;
    };
    const sCase cases[] = {
        {"level 3 ticked", [](TfMain& t) { t.cbLogLevel3->setChecked(true); }, 3, false, false},
        {"level 3 unticked", [](TfMain& t) { t.cbLogLevel3->setChecked(false); }, 2, false, false},
        {"debug ticked", [](TfMain& t) { t.cbDebugMode->setChecked(true); }, 3, true, true},
        {"debug unticked", [](TfMain& t) { t.cbDebugMode->setChecked(false); }, 2, false, false},
        {"debug unticked, level 3 ticked",
         [](TfMain& t) {
             t.cbLogLevel3->setChecked(true);
             t.cbDebugMode->setChecked(true);
             t.cbDebugMode->setChecked(false);
         },
         2, false, false},
        {"crash mode ticked", [](TfMain& t) { t.cbCrashMode->setChecked(true); }, 2, true, false},
        {"crash mode unticked", [](TfMain& t) { t.cbCrashMode->setChecked(false); }, 2, false, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.act(m);
        EXPECT_EQ(gLogs->LevelIndex(), c.level);
        EXPECT_EQ(gCrashFiles->CrashModeOn.load(), c.crash);
        EXPECT_EQ(m.DebugModeOn, c.debug);
        EXPECT_EQ(m.windowTitle().startsWith(QLatin1String("<Debug mode set> Quenlowe")), c.debug);
    }
    m.cbLogLevel3->setChecked(false);
}

// The Expert sheet shows while its box is ticked and comes forward. The box
// is kept: a window closed with it ticked (or not) comes back so, the sheet
// shown (or not) but not brought forward; a store that lacks the value
// reads as unticked. The page's scroll box is 8 pixels short of the page.
TEST_F(MainParamsTest, ExpertSheetAndScrollBox)
{
    {
        TfMain first;
        EXPECT_FALSE(first.cbShowParamsExpert->isChecked());
        EXPECT_FALSE(ExpertShown(first));
    }
    for (const bool ticked : {true, false}) {
        SCOPED_TRACE(ticked ? "ticked" : "unticked");
        {
            TfMain m;
            m.show();
            m.pcMain->setCurrentWidget(m.tsParams);
            EXPECT_EQ(m.sbParams->height(), m.pParams->height() - 8);
            m.pcParams->setCurrentWidget(m.tsParamsAdvanced);
            if (m.cbShowParamsExpert->isChecked() != ticked)
                ClickBox(m.cbShowParamsExpert);
            EXPECT_EQ(ExpertShown(m), ticked);
            if (ticked) {
                EXPECT_EQ(m.pcParams->currentWidget(), m.tsParamsExpert);
            }
            m.close();
        }
        TfMain next;
        EXPECT_EQ(next.cbShowParamsExpert->isChecked(), ticked);
        EXPECT_EQ(ExpertShown(next), ticked);
        EXPECT_EQ(next.pcParams->currentWidget(), next.tsParamsGeneral);
    }
}

// The window comes back with the size, place and state it was closed with;
// a maximised window keeps the size it had before, for its restore. The
// command line's state wins over the kept one.
TEST_F(MainParamsTest, TheWindowsSizeAndStateAreKept)
{
    struct sCase
    {
        const char* name;
        QRect normal;
        bool maximized;
        int commandLine; // the command line's WindowState
    };
    const sCase cases[] = {
        {"normal", QRect(30, 40, 900, 620), false, 0},
        {"maximised", QRect(20, 10, 880, 600), true, 0},
        {"maximised, the command line says minimised", QRect(20, 10, 880, 600), true, -1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        QPoint place; // of the frame, as the window is moved
        {
            TfMain m;
            m.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
            m.setGeometry(c.normal);
            QCoreApplication::processEvents();
            place = m.pos();
            if (c.maximized) {
                m.showMaximized();
                ASSERT_TRUE(testutil::ProcessEventsUntil([&m] { return m.isMaximized(); }, 5000));
            }
            m.close();
        }
        EXPECT_EQ(gSettings.AppliWidth.load() + 14, c.normal.width());
        EXPECT_EQ(gSettings.AppliHeight.load() + 7, c.normal.height());
        gCommandLineParams.WindowState = c.commandLine;
        TfMain next;
        gCommandLineParams.WindowState = 0;
        EXPECT_EQ(next.isMaximized(), c.maximized && c.commandLine == 0);
        EXPECT_EQ(next.isMinimized(), c.commandLine == -1);
        next.showNormal();
        EXPECT_EQ(next.size(), c.normal.size());
        EXPECT_EQ(next.pos(), place);
    }
}

// The proxy button opens the proxy dialog modal and frees it once closed.
TEST_F(MainParamsTest, TheProxyButtonOpensTheDialogModal)
{
    TfMain m;
    bool wasModal = false;
    QTimer::singleShot(0, [&wasModal] {
        auto* dialog = dynamic_cast<TfProxy*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        wasModal = dialog->isModal();
        QTest::mouseClick(dialog->bCancel, Qt::LeftButton);
    });
    m.bProxyClick();
    EXPECT_TRUE(wasModal);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int left = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        left += dynamic_cast<TfProxy*>(w) != nullptr ? 1 : 0;
    EXPECT_EQ(left, 0);
}

// Emptying takes what the program moved into the storage folder and nothing
// else: the user's own files there stay, a recorded name reached through a
// link stays, and the question names the folder, how many files go and how
// many stay.
TEST_F(MainParamsTest, EmptyingTheStorageFolder)
{
    TfMain m;
    const QString storage = dir.filePath(QStringLiteral("Storage"));
    const QString outside = MakeFile(dir.filePath(QStringLiteral("outside/keep.txt")));
    // The user's own.
    MakeFile(storage + QStringLiteral("/a.jpg"));
    MakeFile(storage + QStringLiteral("/.hidden"));
    MakeFile(storage + QStringLiteral("/sub/deeper/b.jpg"));
    QFile::setPermissions(MakeFile(storage + QStringLiteral("/ro.txt")), QFile::ReadOwner);
    QFile::link(dir.filePath(QStringLiteral("outside")), storage + QStringLiteral("/to-outside"));
    // What the program moved there, as its moves record it, and a recorded
    // name that a link now leads out of the folder.
    const QStringList moved = {MakeFile(storage + QStringLiteral("/home/u/Pictures/x.jpg")),
                               MakeFile(storage + QStringLiteral("/home/u/Pictures/2019/y.jpg")),
                               MakeFile(storage + QStringLiteral("/media/usb/z.jpg"))};
    ASSERT_TRUE(RecordStorageFiles(storage, moved + QStringList{storage + QStringLiteral("/to-outside/keep.txt")}));
    const auto entries = [&] {
        return QDir(storage).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };
    const QStringList users = {QStringLiteral(".hidden"), QStringLiteral(".quenlowe-storage"), QStringLiteral("a.jpg"),
                               QStringLiteral("ro.txt"), QStringLiteral("sub"), QStringLiteral("to-outside")};
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    const QStringList trashBefore = QDir(trash + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The user's a.jpg, .hidden, sub/deeper/b.jpg and ro.txt stay; the link
    // to a folder outside is not entered.
    const auto question = [&](int count) {
        return QStringLiteral("Do you really want to delete the files in the storage folder?\r\n\r\n") + storage
               + QStringLiteral("\r\nNumber of files: ") + QString::number(count)
               + QStringLiteral("\r\nFiles that stay (not moved there by the program, or changed since): 4");
    };
    m.eTrash->setText(storage);

    answer = mrNo;
    QTest::mouseClick(m.bTrashEmpty, Qt::LeftButton);
    EXPECT_EQ(Texts(), QStringList{question(3)});
    for (const QString& file : moved)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();

    shown.clear();
    answer = mrYes;
    QTest::mouseClick(m.bTrashEmpty, Qt::LeftButton);
    EXPECT_EQ(Texts(), (QStringList{question(3), QStringLiteral("Operation terminated.")}));
    EXPECT_EQ(Kinds(), (QList<int>{int(eMsgDlgKind::Confirmation), int(eMsgDlgKind::Information)}));
    EXPECT_TRUE(QFileInfo(storage).isDir());
    // The folders the moves made went with their files; the user's stay.
    EXPECT_EQ(entries(), users);
    EXPECT_TRUE(QFile::exists(storage + QStringLiteral("/sub/deeper/b.jpg")));
    EXPECT_TRUE(QFile::exists(outside));
    // For good: nothing went to the Trash.
    EXPECT_EQ(QDir(trash + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), trashBefore);

    // Nothing of the program's is left there.
    shown.clear();
    QTest::mouseClick(m.bTrashEmpty, Qt::LeftButton);
    EXPECT_EQ(Texts(), (QStringList{question(0), QStringLiteral("Operation terminated.")}));
    EXPECT_EQ(entries(), users);

    shown.clear();
    const QString missing = dir.filePath(QStringLiteral("missing"));
    m.eTrash->setText(missing);
    QTest::mouseClick(m.bTrashEmpty, Qt::LeftButton);
    EXPECT_EQ(Texts(), (QStringList{QStringLiteral("Cannot find \"") + missing + QStringLiteral("\" the storage folder."),
                                    QStringLiteral("Operation terminated.")}));
    EXPECT_EQ(Kinds(), (QList<int>{int(eMsgDlgKind::Error), int(eMsgDlgKind::Information)}));
}

// A recorded file that cannot be deleted stays, still recorded; the others
// go all the same.
TEST_F(MainParamsTest, AnEntryThatCannotGoStaysAndTheOthersGo)
{
    TfMain m;
    const QString storage = dir.filePath(QStringLiteral("Storage"));
    const QString locked = MakeFile(storage + QStringLiteral("/locked/kept.jpg"));
    ASSERT_TRUE(RecordStorageFiles(storage, {MakeFile(storage + QStringLiteral("/a.jpg")), locked,
                                             MakeFile(storage + QStringLiteral("/z.jpg"))}));
    // Root deletes whatever the permissions say: the immutable flag stops it.
    bool immutable = false;
    if (::geteuid() == 0) {
        immutable = SetImmutable(locked, true);
        if (!immutable)
            GTEST_SKIP() << "the file system has no immutable flag";
    } else {
        ASSERT_TRUE(QFile::setPermissions(storage + QStringLiteral("/locked"),
                                          QFile::ReadOwner | QFile::ExeOwner));
    }
    m.eTrash->setText(storage);
    QTest::mouseClick(m.bTrashEmpty, Qt::LeftButton);
    const QStringList left = QDir(storage).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const qsizetype recorded = CountStorageFiles(storage);
    if (immutable)
        SetImmutable(locked, false);
    else
        QFile::setPermissions(storage + QStringLiteral("/locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(left, QStringList{QStringLiteral("locked")});
    EXPECT_TRUE(QFile::exists(locked));
    EXPECT_EQ(recorded, 1);
    EXPECT_EQ(Texts().last(), QStringLiteral("Operation terminated."));
}

// A storage folder that is no folder of its own is refused with an error and
// nothing is deleted, nor asked: no path, a relative one, the program's
// working folder and what holds it, a link to it, and a folder of the
// user's that the program never marked as its storage.
TEST_F(MainParamsTest, EmptyingRefusesAFolderThatIsNotItsOwn)
{
    TfMain m;
    const QString working = GetWorkingDir();
    const QString kept = MakeFile(working + QStringLiteral("/kept.txt"));
    const QString link = dir.filePath(QStringLiteral("to-working"));
    ASSERT_TRUE(QFile::link(working, link));
    const QString parent = QFileInfo(working).path();
    const QString pictures = dir.filePath(QStringLiteral("Pictures"));
    const QString picture = MakeFile(pictures + QStringLiteral("/holiday.jpg"));
    for (const QString& folder : {QString(), QStringLiteral("no-such-relative-folder"), working,
                                  working + QStringLiteral("/"), parent, link, pictures}) {
        SCOPED_TRACE(folder.toStdString());
        shown.clear();
        m.eTrash->setText(folder);
        QTest::mouseClick(m.bTrashEmpty, Qt::LeftButton);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, int(eMsgDlgKind::Error));
        EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("The storage folder \"") + folder + u'"'))
            << shown[0].text.toStdString();
        EXPECT_TRUE(QFile::exists(kept));
        EXPECT_TRUE(QFile::exists(picture));
    }
    // Below the working folder, as the storage folder is by default, what
    // the program moved there goes.
    const QString inside = MakeFile(GetStorageDir() + QStringLiteral("/a.jpg"));
    const QString usersOwn = MakeFile(GetStorageDir() + QStringLiteral("/mine.jpg"));
    ASSERT_TRUE(RecordStorageFiles(GetStorageDir(), {inside}));
    m.eTrash->setText(GetStorageDir());
    m.bTrashEmptyClick();
    EXPECT_FALSE(QFile::exists(inside));
    EXPECT_TRUE(QFile::exists(usersOwn));
    EXPECT_TRUE(QFile::exists(kept));
}

// The storage folder opens in the file manager when one answers, else
// through the desktop.
TEST_F(MainParamsTest, OpeningTheStorageFolder)
{
    TfMain m;
    testutil::TRecordingOpener opener;
    SetShellOpener(&opener);
    const QString storage = dir.filePath(QStringLiteral("Storage"));
    QDir().mkpath(storage);
    m.eTrash->setText(storage);
    QTest::mouseClick(m.bTrashOpenExplorer, Qt::LeftButton);
    EXPECT_EQ(opener.documents, QStringList{storage});
    {
        testutil::TPrivateBus bus;
        ASSERT_FALSE(bus.Address().isEmpty());
        testutil::TFakeFileManager files;
        ASSERT_TRUE(files.Start(bus.Address()));
        QTest::mouseClick(m.bTrashOpenExplorer, Qt::LeftButton);
        const auto calls = files.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].member, QStringLiteral("ShowFolders"));
        EXPECT_EQ(calls[0].uris, QStringList{QString::fromLatin1(LocalFileUrl(storage).toEncoded())});
    }
    EXPECT_EQ(opener.documents.size(), 1);
    // Nothing opens the folder: the user is told so, the folder named.
    shown.clear();
    opener.succeed = false;
    QTest::mouseClick(m.bTrashOpenExplorer, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("No program is set to open \"%1\".").arg(storage));
    EXPECT_EQ(shown[0].kind, int(eMsgDlgKind::Warning));
    SetShellOpener(nullptr);
}

// A storage folder that arrives with its record (copied elsewhere, times
// and sizes kept): none of its files is a copy the program moved there, so
// emptying deletes none of them, and the question says how many stay, also
// once the emptying has let their record go.
TEST_F(MainParamsTest, EmptyingAFolderThatArrivedWithItsRecordDeletesNothing)
{
    TfMain m;
    const QString storage = dir.filePath(QStringLiteral("Storage"));
    const QStringList relative = {QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg"), QStringLiteral("/sub/c.jpg"),
                                  QStringLiteral("/sub/d.jpg")};
    QStringList moved;
    for (const QString& file : relative)
        moved << MakeFile(storage + file);
    ASSERT_TRUE(RecordStorageFiles(storage, moved));
    const QString copy = dir.filePath(QStringLiteral("Copy"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), storage, copy}), 0);
    m.eTrash->setText(copy);
    answer = mrYes;
    const QString question = QStringLiteral("Do you really want to delete the files in the storage folder?\r\n\r\n")
                             + copy
                             + QStringLiteral("\r\nNumber of files: 0\r\nFiles that stay (not moved there by the "
                                              "program, or changed since): 4");
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        shown.clear();
        QTest::mouseClick(m.bTrashEmpty, Qt::LeftButton);
        EXPECT_EQ(Texts(), (QStringList{question, QStringLiteral("Operation terminated.")}));
        for (const QString& file : relative)
            EXPECT_TRUE(QFile::exists(copy + file)) << file.toStdString();
    }
}

// A record that another account owns, or that others may write, could
// name the user's files with their facts: emptying deletes nothing, and the
// user is told so and why, with the one button OK, asked nothing. The files
// the program moved there are counted as such all the same; only the
// user's own stay as files it did not move there.
TEST_F(MainParamsTest, EmptyingAFolderWhoseRecordIsNotTheUsersDeletesNothing)
{
    TfMain m;
    const struct
    {
        const char* name;
        bool other; // owned by another account: only root can make it
        mode_t mode;
        const char* why;
    } cases[] = {
        {"writable by the group", false, 0660, "Nothing is deleted: other accounts may change the folder's record"},
        {"another account's", true, 0600, "Nothing is deleted: the folder's record belongs to another account"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.other && ::geteuid() != 0)
            continue;
        const QString storage = dir.filePath(QString::fromUtf8(c.name));
        const QStringList files = {MakeFile(storage + QStringLiteral("/a.jpg")),
                                   MakeFile(storage + QStringLiteral("/sub/b.jpg"))};
        ASSERT_TRUE(RecordStorageFiles(storage, files));
        const QString mine = MakeFile(storage + QStringLiteral("/mine.jpg"));
        const QByteArray marker = QFile::encodeName(storage + u'/' + StorageMarkerName());
        ASSERT_EQ(::chmod(marker.constData(), c.mode), 0);
        if (c.other) {
            ASSERT_EQ(::chown(marker.constData(), 65534, 65534), 0);
        }
        shown.clear();
        answer = mrYes;
        m.eTrash->setText(storage);
        QTest::mouseClick(m.bTrashEmpty, Qt::LeftButton);
        EXPECT_EQ(Texts(), QStringList{storage
                                       + QStringLiteral("\r\nNumber of files: 2\r\nFiles that stay (not moved there "
                                                        "by the program, or changed since): 1\r\n\r\n")
                                       + QString::fromUtf8(c.why)});
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, int(eMsgDlgKind::Warning));
        for (const QString& file : files + QStringList{mine})
            EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
        // The dialog that says it.
        TfMsgDlg told(&m, shown[0].text, shown[0].kind, shown[0].buttonSet, -1, nullptr);
        QStringList buttons;
        for (const QPushButton* button : told.findChildren<QPushButton*>())
            if (button->isVisibleTo(&told))
                buttons << button->objectName();
        EXPECT_EQ(buttons, QStringList{QStringLiteral("bOk")});
    }
}

// The program's own storage folder opens on a fresh account: it is made
// then, marked as the program's. A folder of the user's that is missing is
// said to be missing, and is not made.
TEST_F(MainParamsTest, OpeningAStorageFolderNotYetMade)
{
    TfMain m;
    testutil::TRecordingOpener opener;
    SetShellOpener(&opener);
    const QString storage = GetStorageDir();
    ASSERT_TRUE(QDir(storage).removeRecursively());
    ASSERT_EQ(m.eTrash->text(), storage);
    QTest::mouseClick(m.bTrashOpenExplorer, Qt::LeftButton);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(opener.documents, QStringList{storage});
    EXPECT_TRUE(IsStorageFolderMarked(storage));

    const QString gone = dir.filePath(QStringLiteral("gone"));
    m.eTrash->setText(gone);
    QTest::mouseClick(m.bTrashOpenExplorer, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("Cannot find \"%1\" the storage folder.").arg(gone));
    EXPECT_EQ(shown[0].kind, int(eMsgDlgKind::Error));
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_EQ(opener.documents.size(), 1);
    SetShellOpener(nullptr);
}

// The age of the cache purge takes digits only, four at most, as typed; a
// stored count the edit would not take reads as the default.
TEST_F(MainParamsTest, ThePurgeAgeIsFourDigitsAtMost)
{
    {
        TfMain m;
        m.leAutoPurgeCacheFileDays->clear();
        m.leAutoPurgeCacheFileDays->setFocus();
        QTest::keyClicks(m.leAutoPurgeCacheFileDays, QStringLiteral("-12x3456"));
        EXPECT_EQ(m.leAutoPurgeCacheFileDays->text(), QStringLiteral("1234"));
    }
    const struct
    {
        const char* stored;
        const char* read;
    } cases[] = {{"20000000", "30"}, {"-1", "30"}, {"10000", "30"}, {"9999", "9999"}, {"0", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        {
            TfMain m;
            RegistrySaveStep2(m);
        }
        {
            TRegistry reg(KEY_ALL_ACCESS);
            reg.SetRootKey(HKEY_CURRENT_USER);
            ASSERT_TRUE(reg.OpenKey(QLatin1Char('\\') + GetRegistryKeyPath() + QStringLiteral("\\ParamsExpert"), false));
            reg.WriteInteger(QStringLiteral("AutoPurgeCacheFileDays"), QByteArray(c.stored).toInt());
        }
        TfMain m;
        EXPECT_EQ(m.leAutoPurgeCacheFileDays->text(), QLatin1String(c.read));
    }
}

// The configuration page as it is painted after the reset: the ribbon back
// across the top, the sheets' tabs without the Expert one. The picture is
// kept beside the test's outputs.
TEST_F(MainParamsTest, ScreenshotOfTheConfigurationPageAfterTheReset)
{
    const testutil::TBuildThemeScope vrx;
    ASSERT_TRUE(vrx.Installed());
    TfMain m;
    m.show();
    m.pcMain->setCurrentWidget(m.tsParams);
    m.cbShowParamsExpert->setChecked(true);
    m.cbRibbonVisible->setChecked(false);
    QTest::mouseClick(m.bParamsDefault, Qt::LeftButton);
    const QImage picture = m.grab().toImage();
    picture.save(QDir::current().filePath(QStringLiteral("MainConfigurationPage.png")));

    const QRect ribbon(m.pRibbon->mapTo(&m, QPoint(0, 0)), m.pRibbon->size());
    EXPECT_TRUE(m.pRibbon->isVisible());
    EXPECT_EQ(ribbon, QRect(0, 0, m.width(), 56));
    QStringList tabs;
    const QTabBar* bar = m.pcParams->tabBar();
    int right = -1;
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const QRect tab(bar->mapTo(&m, bar->tabRect(i).topLeft()), bar->tabRect(i).size());
        EXPECT_GT(tab.top(), ribbon.bottom());
        EXPECT_GT(tab.left(), right);
        EXPECT_TRUE(m.rect().contains(tab)) << i;
        right = tab.right();
        tabs << m.pcParams->widget(i)->objectName();
    }
    EXPECT_EQ(tabs, (QStringList{"tsParamsGeneral", "tsParamsSearch", "tsParamsClouds", "tsParamsAdvanced"}));
    EXPECT_NE(m.pcParams->currentWidget(), m.tsParamsExpert);
    // The banner is painted, not left blank.
    QSet<QRgb> colours;
    for (int x = 0; x < ribbon.width(); x += 5)
        colours.insert(picture.pixel(x, 28));
    EXPECT_GT(colours.size(), 1);
}
