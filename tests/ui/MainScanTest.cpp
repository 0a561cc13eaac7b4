// The main window's start of a search and its close: the cache database's
// readiness, the records made of the controls, the banner and the search,
// the unattended start, the close question and the purge of the caches.

#include <gtest/gtest.h>

#include <utime.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/MsgDlg.h"
#include "common/LogCapture.h"
#include "common/MainWindowTest.h"
#include "common/OwnTexts.h"
#include "common/UserFolders.h"
#include "devices/NetworkServers.h"
#include "devices/SysInfoVolumes.h"
#include "lib/LibClassPackedDate.h"
#include "lib/LibSpec.h"
#include "platform/Registry.h"
#include "platform/RtlExceptions.h"
#include "widgets/ToggleSwitch.h"
#include "scan/ScansManager.h"
#include "startup/CommandLine.h"
#include "startup/Settings.h"
#include "ui/DiskView.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"
#include "ui/SensibilitySlider.h"
#include "ui/TaskbarProgress.h"
#include "ui/TreeEx.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

constexpr std::uint64_t kMax63 = std::uint64_t(std::numeric_limits<std::int64_t>::max());

class MainScanTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        gCommandLineParams = TCommandLineParams();
        gSettings.NumMaxThreadsX32 = 24;
        gSettings.SkipHiddenDir = 0;
        gSettings.FileSizeSlowMin = 0;
        gSettings.FileSizeSlowMax = 0;
        gSettings.NoIdentifySubGroupsIfMNSC = 1;
        gSettings.IPCS = 5242880;
        answer = mrYes;
        RecordMessages();
    }
    void TearDown() override
    {
        gCommandLineParams = TCommandLineParams();
    }

    // The unit lists the control texts fill, where the form has none yet.
    static void Units(TfMain& m)
    {
        const auto fill = [](QComboBox* box, QStringList items) {
            if (box->count() == 0)
                box->addItems(items);
        };
        const QStringList duration{"%", "ms", "s", "min", "h"};
        fill(m.cmbVideoDuration, duration);
        fill(m.cmbAudioDuration, duration);
        fill(m.cmbImageMetadataGPS, {"m", "km"});
        fill(m.cmbImageMetadataDateTime, {"s", "min", "h"});
        fill(m.cmbImageDimension, {"%", "px"});
        fill(m.cmbVideoDimension, {"%", "px"});
    }
};

TEST_F(MainScanTest, VerifyDbLiteReadyByOpenState)
{
    struct sCase
    {
        int state;
        bool silent;
        const char* level; // null: nothing logged
        int id;
    };
    const sCase cases[] = {
        {0, false, nullptr, 0},       {1, true, "Warning", 10146},  {1, false, "Warning", 10146},
        {2, false, "Error", 10137},   {7, true, "Error", 10137},
    };
    TfMain m;
    const testutil::TOwnTexts texts;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.state * 10 + c.silent);
        shown.clear();
        testutil::TLogCapture log;
        m.DbOpenState = [&c] { return c.state; };
        EXPECT_EQ(m.VerifyDbLiteReady(c.silent), c.state == 0);
        std::vector<std::pair<logread::sLogEntry, QString>> entries;
        for (const auto& e : log.EntriesOf(QStringLiteral("Main")))
            if (e.first.function == QLatin1String("VerifyDbLiteReady"))
                entries.push_back(e);
        if (c.level == nullptr) {
            EXPECT_TRUE(entries.empty());
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].first.level, QLatin1String(c.level));
        EXPECT_EQ(entries[0].first.description, QStringLiteral("DB lite"));
        // The log keeps the placeholder; the user reads the program's name.
        EXPECT_TRUE(entries[0].second.contains(QStringLiteral("%0%"))) << entries[0].second.toStdString();
        if (c.silent) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].kind, eMsgDlgKind::Warning);
            EXPECT_TRUE(shown[0].text.contains(QStringLiteral("Quenlowe")));
            EXPECT_FALSE(shown[0].text.contains(QStringLiteral("%0%")));
            EXPECT_EQ(shown[0].text.startsWith(QStringLiteral("Quenlowe has not yet fully started")), c.id == 10146);
        }
    }
}

TEST_F(MainScanTest, RecordsFromControls)
{
    using TSet = std::function<void(TfMain&)>;
    using TCheck = std::function<void(const sScanParams&, const sCriteria&)>;
    struct sCase
    {
        const char* name;
        TSet set;
        TCheck check;
        std::int32_t threadOverride = 0;
    };
    const auto mode2 = [](TfMain& m) {
        m.SetScanMode(2);
        m.cbIdentifySubGroupsSameContentFileX->setChecked(true);
        m.cbIdentifySubGroupsSameContentImage->setChecked(true);
        m.cbIdentifySubGroupsSameContentVideo->setChecked(true);
        m.cbIdentifySubGroupsSameContentAudio->setChecked(true);
        m.sbImages->setChecked(true);
        m.sbVideos->setChecked(true);
        m.sbAudios->setChecked(true);
    };
    const sCase cases[] = {
        {"debug mode: one thread",
         [](TfMain& m) { m.DebugModeOn = true; m.cbMaxThreads->setCurrentIndex(2); },
         [](const sScanParams& p, const sCriteria&) { EXPECT_EQ(p.NumMaxThread, 1); }, 5},
        {"index 0: the logical processors",
         [](TfMain& m) { m.cbMaxThreads->setCurrentIndex(0); },
         [](const sScanParams& p, const sCriteria&) { EXPECT_EQ(p.NumMaxThread, GetNumLogicalProcessors()); }},
        {"the list's index", [](TfMain& m) { m.cbMaxThreads->setCurrentIndex(2); },
         [](const sScanParams& p, const sCriteria&) { EXPECT_EQ(p.NumMaxThread, 2); }},
        {"an override wins", [](TfMain& m) { m.cbMaxThreads->setCurrentIndex(2); },
         [](const sScanParams& p, const sCriteria&) { EXPECT_EQ(p.NumMaxThread, 5); }, 5},
        {"size switch off",
         [](TfMain& m) { m.tsMinMaxFileSize->setChecked(false); m.lFileSizeMin->setText("5"); },
         [](const sScanParams& p, const sCriteria&) {
             EXPECT_EQ(p.FilterFileSize, 0);
             EXPECT_EQ(p.SizeMin, 0u);
             EXPECT_EQ(p.SizeMax, kMax63);
             EXPECT_EQ(p.SlowSizeMax, kMax63);
         }},
        {"size switch on, 5 KB, inverted",
         [](TfMain& m) {
             m.tsMinMaxFileSize->setChecked(true);
             m.cbMinMaxFileSizeInv->setChecked(true);
             m.lFileSizeMin->setText("5");
             m.cbFileSizeMinUnit->setCurrentIndex(1);
             m.lFileSizeMax->setText("2");
             m.cbFileSizeMaxUnit->setCurrentIndex(3);
             gSettings.FileSizeSlowMin = -1;
             gSettings.FileSizeSlowMax = 4096;
         },
         [](const sScanParams& p, const sCriteria&) {
             EXPECT_EQ(p.FilterFileSize, -1);
             EXPECT_EQ(p.SizeMin, 5120u);
             EXPECT_EQ(p.SizeMax, 2ull << 30);
             EXPECT_EQ(p.SlowSizeMin, ~0ull); // sign-extended
             EXPECT_EQ(p.SlowSizeMax, 4096u);
         }},
        {"masks and dates with their switches off",
         [](TfMain& m) {
             m.cobFilenameWildcards->addItem("*.jpg");
             m.cobFilenameWildcards->setCurrentIndex(m.cobFilenameWildcards->count() - 1);
             m.mPathWildcards->setPlainText("*/a/*\n*/b/*");
             m.leDateFrom->setText("not a date");
         },
         [](const sScanParams& p, const sCriteria&) {
             EXPECT_EQ(p.FileNameMasks, QStringLiteral("*.*"));
             EXPECT_EQ(p.PathMasks, QStringLiteral("*/a/*\n*/b/*"));
             EXPECT_EQ(p.DateFrom, TPackedDate::MinDate().Value);
             EXPECT_EQ(p.DateTo, TPackedDate::MaxDate().Value);
         }},
        {"masks and dates with their switches on",
         [](TfMain& m) {
             m.tsFilenameWildcards->setChecked(true);
             m.cobFilenameWildcards->addItem("*.jpg");
             m.cobFilenameWildcards->setCurrentIndex(m.cobFilenameWildcards->count() - 1);
             m.tsMinMaxFileDate->setChecked(true);
             m.cbDateFormat->setCurrentIndex(1);
             m.leDateFrom->setText("2001/02/03");
             m.leDateTo->setText("2002/03/04");
         },
         [](const sScanParams& p, const sCriteria&) {
             EXPECT_EQ(p.FilterFileName, 1);
             EXPECT_EQ(p.FileNameMasks, QStringLiteral("*.jpg"));
             EXPECT_EQ(p.DateFrom, TPackedDate::Pack(2001, 2, 3));
             EXPECT_EQ(p.DateTo, TPackedDate::Pack(2002, 3, 4));
         }},
        {"durations, GPS and a saturated hour",
         [](TfMain& m) {
             m.cbVideoDuration->setChecked(true);
             m.udVideoDuration->setValue(2);
             m.cmbVideoDuration->setCurrentIndex(3);
             m.cbAudioDuration->setChecked(true);
             m.udAudioDuration->setValue(2);
             m.cmbAudioDuration->setCurrentIndex(0);
             m.cbImageMetadataGPS->setChecked(true);
             m.udImageMetadataGPS->setMaximum(99999999);
             m.udImageMetadataGPS->setValue(3);
             m.cmbImageMetadataGPS->setCurrentIndex(1);
             m.cbFileDateTime->setChecked(true);
             m.udFileDateTime->setMaximum(99999999);
             m.udFileDateTime->setValue(99999999);
             m.cmbFileDateTime->setCurrentIndex(3);
         },
         [](const sScanParams&, const sCriteria& c) {
             const auto pairs = [](const sCriterionValue& v) {
                 return std::vector<int>{v.Value, v.Unit, v.BaseValue, v.BaseUnit};
             };
             EXPECT_EQ(pairs(c.VideoDuration), (std::vector<int>{2, 10, 120000, 10}));
             EXPECT_EQ(pairs(c.AudioDuration), (std::vector<int>{2, 2, 2, 2}));
             EXPECT_EQ(pairs(c.ImageMetadataGPS), (std::vector<int>{3, 9, 3000000, 7}));
             EXPECT_EQ(pairs(c.FileDateTime), (std::vector<int>{99999999, 13, 2147483647, 10}));
             EXPECT_EQ(c.FileName, -1);
             EXPECT_EQ(c.VideoFPS, -1);
         }},
        {"file properties need their boxes enabled",
         [](TfMain& m) {
             // Same content, the window's first choice, would disable the size.
             m.cbAllFilesCRC->setChecked(false);
             m.cbFileName->setChecked(true);
             m.udFileName->setValue(3);
             m.cbFileExt->setChecked(true);
             m.cbFileExt->setEnabled(false);
             m.cbFileSize->setChecked(true);
             m.udFileSize->setValue(7);
             m.cmbFileSize->setCurrentIndex(3);
             m.SensibilitySlider->SetPosition(0);
         },
         [](const sScanParams&, const sCriteria& c) {
             EXPECT_EQ(c.FileName, 3);
             EXPECT_EQ(c.FileExt, -1);
             EXPECT_EQ(c.FileSize.Value, 7);
             EXPECT_EQ(c.FileSize.Unit, 17);
             EXPECT_EQ(c.FileSize.BaseValue, 7 * 1048576);
             EXPECT_EQ(c.Sensibility, 6);
         }},
        {"hidden folders refused by the setting",
         [](TfMain& m) { m.cbScanHiddenFolders->setChecked(true); gSettings.SkipHiddenDir = 1; },
         [](const sScanParams& p, const sCriteria& c) {
             EXPECT_FALSE(p.ScanHiddenFolders);
             // The configuration's default mode.
             EXPECT_EQ(c.Mode, 1);
             EXPECT_EQ(c.Sensibility, 3);
         }},
        {"mode 2 without criteria clears the media sub-groups", mode2,
         [](const sScanParams& p, const sCriteria& c) {
             EXPECT_EQ(c.Mode, 2);
             EXPECT_TRUE(p.IdentifySubGroupsSameContentFileX);
             EXPECT_FALSE(p.IdentifySubGroupsSameContentImage);
             EXPECT_FALSE(p.IdentifySubGroupsSameContentVideo);
             EXPECT_FALSE(p.IdentifySubGroupsSameContentAudio);
         }},
        {"mode 2: RotSym tells nothing apart, a codec does",
         [&](TfMain& m) {
             mode2(m);
             m.cbImageRotSym->setChecked(true);
             m.cbVideoCodec->setChecked(true);
         },
         [](const sScanParams& p, const sCriteria&) {
             EXPECT_FALSE(p.IdentifySubGroupsSameContentImage);
             EXPECT_TRUE(p.IdentifySubGroupsSameContentVideo);
             EXPECT_FALSE(p.IdentifySubGroupsSameContentAudio);
         }},
        {"mode 2: a file property keeps every switch",
         [&](TfMain& m) {
             mode2(m);
             m.cbFileDay->setChecked(true);
         },
         [](const sScanParams& p, const sCriteria&) {
             EXPECT_TRUE(p.IdentifySubGroupsSameContentImage);
             EXPECT_TRUE(p.IdentifySubGroupsSameContentVideo);
             EXPECT_TRUE(p.IdentifySubGroupsSameContentAudio);
         }},
        {"mode 2 with the setting off keeps every switch",
         [&](TfMain& m) {
             mode2(m);
             gSettings.NoIdentifySubGroupsIfMNSC = 0;
         },
         [](const sScanParams& p, const sCriteria&) { EXPECT_TRUE(p.IdentifySubGroupsSameContentImage); }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        TfMain m;
        Units(m);
        c.set(m);
        sScanParams p;
        sCriteria criteria;
        m.MakeScanRecords(7, c.threadOverride, p, criteria);
        EXPECT_EQ(p.SearchId, 7);
        c.check(p, criteria);
    }
}

TEST_F(MainScanTest, FileListModesNeedATickedHeadingWithFiles)
{
    QTemporaryDir files;
    const QString file = files.filePath(QStringLiteral("a.txt"));
    struct sCase
    {
        std::uint8_t check;
        std::uint8_t enabled;
        bool withFile;
        bool mode;
    };
    const sCase cases[] = {
        {1, 1, true, true}, {1, 1, false, false}, {2, 1, true, false}, {0, 1, true, false}, {1, 0, true, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.check) << int(c.enabled) << c.withFile);
        TfMain m;
        ASSERT_NE(DiskView->CompareHeading, nullptr);
        DiskView->CompareHeading->Layout.Check = c.check;
        DiskView->CompareHeading->Layout.Enabled = c.enabled;
        if (c.withFile)
            DiskView->CompareFiles.Add({file});
        sScanParams p;
        sCriteria criteria;
        m.MakeScanRecords(1, 0, p, criteria);
        EXPECT_EQ(p.CompareFilesMode, c.mode);
        EXPECT_FALSE(p.SearchFilesMode);
    }
}

TEST_F(MainScanTest, StartScanLogsTheBannerAndMakesTheSearch)
{
    // The searches log through the capture: it outlives the window.
    testutil::TLogCapture log;
    TfMain m;
    m.StartScan(0, true);

    const auto entries = log.EntriesOf(QStringLiteral("Main"));
    std::vector<std::pair<logread::sLogEntry, QString>> start;
    for (const auto& e : entries)
        if (e.first.function == QLatin1String("StartScan"))
            start.push_back(e);
    ASSERT_EQ(start.size(), 2u);
    EXPECT_EQ(start[0].first.description, QStringLiteral("Starting new scan"));
    EXPECT_EQ(start[0].first.level, QStringLiteral("Info"));
    EXPECT_TRUE(start[0].second.contains(
        QStringLiteral("\r\n|-------------------------------------------|\r\n|\t         STARTING   SCAN   (1)"
                       "            |\r\n|-------------------------------------------|\r\nsScanParams:\r\n"
                       "===========\r\n")))
        << start[0].second.toStdString();
    EXPECT_TRUE(start[0].second.contains(QStringLiteral("\r\nsCriteria:\r\n=========\r\n")));
    EXPECT_EQ(start[1].first.description, QStringLiteral("Memory Snapshot"));

    EXPECT_TRUE(QFileInfo(GetCacheDir(QStringLiteral("THUMB/Image"))).isDir());
    EXPECT_TRUE(QFileInfo(GetTempDir()).isDir());
    EXPECT_EQ(gTaskbarProgress->Value(), 0);
    ASSERT_EQ(ScansManager->GetScanCount(true), 1);
    const TScan* scan = ScansManager->GetScan(0);
    EXPECT_EQ(scan->Params.SearchId, 1);
    EXPECT_TRUE(scan->AutomaticStart());

    // A number that does not convert raises, and its search number is gone.
    m.leImageMargin100Value->setText(QString());
    EXPECT_THROW(m.StartScan(0, false), EConvertError);
    EXPECT_EQ(ScansManager->GetScanCount(true), 1);
    m.leImageMargin100Value->setText(QStringLiteral("0"));
    m.StartScan(0, false);
    ASSERT_EQ(ScansManager->GetScanCount(true), 2);
    EXPECT_EQ(ScansManager->GetScan(1)->Params.SearchId, 3);
    EXPECT_FALSE(ScansManager->GetScan(1)->AutomaticStart());
}

TEST_F(MainScanTest, AMediaModeStartsAMediaSearch)
{
    TfMain m;
    m.SetScanMode(1);
    m.StartScan(0, false);
    ASSERT_EQ(ScansManager->GetScanCount(true), 1);
    EXPECT_EQ(ScansManager->GetScan(0)->Criteria.Mode, 1);
}

TEST_F(MainScanTest, CmdLineAutoStart)
{
    struct sCase
    {
        const char* name;
        QString profile;
        bool autoStart;
        int profileFailed;
        int readyAtCheck; // 0: never
        QString margin;
        int scans;
        int warnings;
        bool timeout;
        // A start that cannot happen ends the unattended run, failed.
        int failure;
    };
    const sCase cases[] = {
        {"no profile", "", true, 0, 1, "0", 0, 0, false, 0},
        {"no AutoStart", "P", false, 0, 1, "0", 0, 0, false, 0},
        {"profile failed", "P", true, 1, 1, "0", 0, 0, false, eRunExit::SearchFailed},
        {"ready at once", "P", true, 0, 1, "0", 1, 0, false, 0},
        {"ready at the third check", "P", true, 0, 3, "0", 1, 2, false, 0},
        {"never ready", "P", true, 0, 0, "0", 0, 51, true, eRunExit::SearchFailed},
        {"a margin without a number", "P", true, 0, 1, "", 0, 0, false, eRunExit::SearchFailed},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TLogCapture log;
        TfMain m;
        std::uint64_t now = 5000;
        int checks = 0;
        m.TickClock = [&] { return now; };
        m.SleepMs = [&](int ms) { now += std::uint64_t(ms); };
        m.DbOpenState = [&] { return ++checks == c.readyAtCheck ? 0 : 1; };
        m.leImageMargin100Value->setText(c.margin);
        gCommandLineParams.Profile = c.profile;
        gCommandLineParams.AutoStart = c.autoStart;
        gCommandLineParams.ProfileFailed = c.profileFailed;
        m.CmdLineAutoStart();
        EXPECT_EQ(ScansManager->GetScanCount(true), c.scans);
        if (c.scans == 1) {
            EXPECT_TRUE(ScansManager->GetScan(0)->AutomaticStart());
        }
        int warnings = 0;
        QString timeout;
        for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main"))) {
            if (e.function != QLatin1String("CmdLineAutoStart"))
                continue;
            if (e.description == QLatin1String("Waitting for DbLite Ready")) {
                ++warnings;
                EXPECT_EQ(e.level, QStringLiteral("Warning"));
                EXPECT_TRUE(text.contains(QStringLiteral("LoopId=") + QString::number(warnings)));
            } else if (e.description == QLatin1String("Waitting for DbLite Ready. TimeOut!")) {
                EXPECT_EQ(e.level, QStringLiteral("Error"));
                timeout = text;
            }
        }
        EXPECT_EQ(warnings, c.warnings);
        EXPECT_EQ(!timeout.isEmpty(), c.timeout);
        EXPECT_EQ(gCommandLineParams.RunFailure, c.failure);
        const std::vector<QString> main = log.DescriptionsOf(QStringLiteral("Main"));
        EXPECT_EQ(std::count(main.begin(), main.end(), QStringLiteral("Unattended run ended")), c.failure != 0 ? 1 : 0);
        if (c.timeout) {
            // Given up once more than 10000 ms have passed.
            EXPECT_TRUE(timeout.contains(QStringLiteral("LoopId=52")));
            EXPECT_EQ(now - 5000, 51u * 200u);
        }
        gCommandLineParams = TCommandLineParams();
    }
}

TEST_F(MainScanTest, CloseQuery)
{
    struct sCase
    {
        const char* name;
        bool search;
        bool box;
        QString profile;
        int answer;
        bool asked;
        bool closes;
    };
    const sCase cases[] = {
        {"no search", false, true, "", mrNo, false, true},
        {"a search, answered No", true, true, "", mrNo, true, false},
        {"a search, answered Yes", true, true, "", mrYes, true, true},
        {"a search, box unticked", true, false, "", mrNo, false, true},
        {"a search, run with a profile", true, true, "P", mrNo, false, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        answer = c.answer;
        testutil::TLogCapture log;
        // Discovery without any service: it can start nothing.
        gNetworkServers = new NetServNS::TNetworkServers(NetServNS::TNetServSettings(), NetServNS::sNetServServices());
        TfMain m;
        const testutil::TOwnTexts texts;
        m.show();
        if (c.search)
            m.StartScan(0, false);
        m.cbConfimationQuitWhenResults->setChecked(c.box);
        gCommandLineParams.Profile = c.profile;
        EXPECT_EQ(m.close(), c.closes);
        // A close the user accepts stops discovery for good: a later Scan is
        // not even counted.
        gNetworkServers->Scan(HWND{}, WM_USER + 73, false, false);
        EXPECT_EQ(log.DescriptionsOf(QStringLiteral("NetworkServers.cpp")).size(), c.closes ? 0u : 1u);
        delete std::exchange(gNetworkServers, nullptr);
        EXPECT_EQ(m.isVisible(), !c.closes);
        EXPECT_EQ(m.CloseAccepted.load(), c.closes);
        ASSERT_EQ(shown.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(shown[0].kind, eMsgDlgKind::Confirmation);
            EXPECT_EQ(shown[0].text, QStringLiteral("Results of the search for duplicates are still open.\r\n\r\n"
                                                    "Do you really want to quit Quenlowe?"));
        }
        const auto descriptions = log.DescriptionsOf(QStringLiteral("Main"));
        const auto has = [&](const char* d) {
            return std::find(descriptions.begin(), descriptions.end(), QLatin1String(d)) != descriptions.end();
        };
        EXPECT_EQ(has("VRX closing"), c.closes);
        // Closing stops the searches and purges.
        EXPECT_EQ(has("Begin") && has("End"), c.closes);
        if (c.closes) {
            EXPECT_EQ(ScansManager->GetScanCount(true), 0);
        }
        gCommandLineParams = TCommandLineParams();
    }
}

// A file of size bytes in a cache folder, last written hoursAgo hours ago.
QString CacheFile(const QString& folder, const QString& name, int size, int hoursAgo)
{
    const QString path = GetCacheDir(folder) + u'/' + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    file.close();
    const time_t when = time(nullptr) - time_t(hoursAgo) * 3600;
    const utimbuf times{when, when};
    EXPECT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
    return path;
}

TEST_F(MainScanTest, PurgeFilesInCache)
{
    struct sFile
    {
        const char* folder;
        int size;
        int hoursAgo;
    };
    // Each file: where, its size and age, and whether each case keeps it.
    const sFile files[] = {
        {"THUMB/Image/0A", 10, 1},   // 0
        {"THUMB/Image/0A", 0, 1},    // 1
        {"THUMB/Audio", 10, 1},      // 2
        {"THUMB/Image/FF", 10, 25},  // 3
        {"THUMB/Audio", 10, 23},     // 4
        {"THUMB/Video/00", 10, 500}, // 5
        {"ZIP", 10, 500},            // 6, 21 days
        {"WPD", 10, 500},            // 7
        {"Player", 20, 1},           // 8
        {"Player", 5, 1},            // 9
        {"ZIP", 10, 800},            // 10, 33 days
    };
    struct sCase
    {
        const char* name;
        const char* size;
        int unit;
        const char* days;
        std::vector<bool> kept;
    };
    // The age edit counts days.
    const sCase cases[] = {
        {"size 0, no age", "0", 0, "0", {false, true, false, false, false, true, true, true, false, true, true}},
        {"1 KB, 1 day", "1", 1, "1", {true, true, true, false, true, true, false, false, false, true, false}},
        {"1 KB, 30 days", "1", 1, "30", {true, true, true, true, true, true, true, true, false, true, false}},
        {"no number in either edit", "", 0, "", {true, true, true, true, true, true, true, true, false, true, true}},
        // Set by code past what the edit takes: no age, never the whole cache.
        {"-1 days", "1", 1, "-1", {true, true, true, true, true, true, true, true, false, true, true}},
        {"20,000,000 days", "1", 1, "20000000", {true, true, true, true, true, true, true, true, false, true, true}},
        {"9999 days", "1", 1, "9999", {true, true, true, true, true, true, true, true, false, true, true}},
    };
    gSettings.IPCS = 10;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(GetCacheDir()).removeRecursively();
        std::vector<QString> paths;
        for (size_t i = 0; i < std::size(files); ++i)
            paths.push_back(CacheFile(QLatin1String(files[i].folder), QStringLiteral("f%1.bin").arg(i),
                                      files[i].size, files[i].hoursAgo));
        TfMain m;
        m.leAutoPurgeCacheFileSize->setText(QLatin1String(c.size));
        m.cbAutoPurgeCacheFileSize->setCurrentIndex(c.unit);
        m.leAutoPurgeCacheFileDays->setText(QLatin1String(c.days));
        m.PurgeFilesInCache();
        for (size_t i = 0; i < paths.size(); ++i)
            EXPECT_EQ(QFileInfo::exists(paths[i]), c.kept[i]) << i;
    }

    // A folder that is missing stops nothing.
    QDir(GetCacheDir()).removeRecursively();
    const QString player = CacheFile(QStringLiteral("Player"), QStringLiteral("big"), 20, 1);
    TfMain m;
    m.PurgeFilesInCache();
    EXPECT_FALSE(QFileInfo::exists(player));
}

} // namespace

namespace {

// A close whose save fails still closes: the failure is logged and the purge
// runs after it.
TEST_F(MainScanTest, CloseGoesOnAfterAFailedSave)
{
    testutil::TLogCapture log;
    TfMain m;
    m.show();
    TRegistry::SetStoreFile(QStringLiteral("/proc/no-such-folder/Registry.db"));
    EXPECT_TRUE(m.close());
    EXPECT_FALSE(m.isVisible());
    TRegistry::SetStoreFile(dir.filePath(QStringLiteral("Registry.db")));
    bool failureLogged = false;
    bool purged = false;
    for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main"))) {
        purged |= e.function == QLatin1String("PurgeFilesInCache") && e.description == QLatin1String("End");
        failureLogged |= e.function == QLatin1String("FormClose") && e.level == QLatin1String("Error");
    }
    EXPECT_TRUE(failureLogged);
    EXPECT_TRUE(purged);
}

} // namespace
