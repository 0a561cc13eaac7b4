#include "ui/Main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTableWidget>
#include <QTemporaryDir>

#include "app/Lang.h"
#include "app/Logs.h"
#include "common/EventWait.h"
#include "common/FakeLogind.h"
#include "common/LauncherListener.h"
#include "common/LogCapture.h"
#include "common/MainWindowTest.h"
#include "common/PrivateBus.h"
#include "common/UserFolders.h"
#include "dblite/DBLiteDesc.h"
#include "devices/SysInfoVolumes.h"
#include "ui/DeferredMediaPlayer.h"
#include "widgets/LibClassMediaPlayer.h"
#include "lib/LibSpec.h"
#include "widgets/PageControl.h"
#include "widgets/PopupMenu.h"
#include "widgets/Shape.h"
#include "lib/TimerEx.h"
#include "media/IdCards.h"
#include "platform/Logind.h"
#include "platform/Registry.h"
#include "widgets/ToggleSwitch.h"
#include "scan/ScansManager.h"
#include "startup/CommandLine.h"
#include "startup/CrashFiles.h"
#include "startup/Settings.h"
#include "startup/StartFile.h"
#include "themes/Hint.h"
#include "themes/ThemeFonts.h"
#include "themes/Themes.h"
#include "ui/DiskView.h"
#include "ui/FormMurvo.h"
#include "ui/SleepMode.h"
#include "ui/TaskbarProgress.h"
#include "ui/TreeEx.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

// Every component the window's structure, the profiles and the persisted
// controls name.
const char* const kComponentNames =
    "aiJobRunningRef bClearCache bClearCacheAll bClearExcludedFiles bExcludedFilesAdd2BlackList bHide_tsDebug "
    "bParamsDefault bParamsDefaultLowLevel bProxy bRefreshExcludedFiles bStart bTrashEmpty bTrashOpenExplorer "
    "bbDateFrom bbDateTo bhHint btTrash cbAllFilesCRC cbAlsoDeleteEmptySystemDirs cbArchivesFileSizeMax "
    "cbArchivesLikeFolder cbArchivesScanArchivesAlterable cbArchivesScanArchivesUnalterable cbArchivesSizeMax "
    "cbAudioBitrate cbAudioCodec cbAudioDuration cbAudioMetadataAlbum cbAudioMetadataArtist cbAudioMetadataComment "
    "cbAudioMetadataGenre cbAudioMetadataTitle cbAudioMetadataYear cbAudioSampleRate cbAutoHideEmptyGroups "
    "cbAutoPurgeCacheFileSize cbCheckNewVersion cbCompareDurationAudio cbCompareDurationVideo "
    "cbConfimationQuitWhenResults cbConfirmMasterFileReplacement cbConfirmMove2StorageFolder "
    "cbConfirmRemoveAllDupl cbConfirmRemoveDupl cbConfirmRemoveSystemFiles cbCrashMode cbDateFormat cbDebugMode "
    "cbDisplayGroupsWith1Item cbDuplFoldersFastMode cbFileDateTime cbFileDay cbFileExt cbFileName cbFilePath "
    "cbFileSize cbFileSizeMaxUnit cbFileSizeMinUnit cbFilenameWildcardsInv cbFollowJunctionPoints "
    "cbIdentifySubGroupsSameContentAudio cbIdentifySubGroupsSameContentFileX cbIdentifySubGroupsSameContentImage "
    "cbIdentifySubGroupsSameContentVideo cbIgnoreReadOnly cbImageDimension cbImageMargin100Mode "
    "cbImageMetadataDateTime cbImageMetadataDay cbImageMetadataDeviceName cbImageMetadataGPS cbImageNegative "
    "cbImageOrientation cbImageProportion cbImageRotSym cbItemDateType cbKeepSystemAwake cbLang cbLogLevel3 "
    "cbMaxThreads cbMinMaxFileDateInv cbMinMaxFileSizeInv cbNoSoundEffects cbPathWildcardsInv "
    "cbPathWildcardsKeepTreeStruct cbProcessExcludedFiles cbRegroupEmptyMetadata cbRibbonVisible cbScanArchives "
    "cbScanHiddenFiles cbScanHiddenFolders cbScanSystemFolders cbShowCellHint cbShowExif cbShowHiddenShares "
    "cbShowHint cbShowParamsExpert cbSpeedVsAccuracy cbThemes cbVideoAnalysisMode cbVideoBitrate cbVideoCodec "
    "cbVideoDimension cbVideoDuration cbVideoFPS cbVideoOrientation cbVideoProportion cmbAudioDuration "
    "cmbFileDateTime cmbFileSize cmbImageDimension cmbImageMetadataDateTime cmbImageMetadataGPS "
    "cmbImageOrientation cmbVideoDimension cmbVideoDuration cmbVideoOrientation cobFilenameWildcards dgScanRef "
    "eAudioBitrate eAudioDuration eAudioMetadataAlbum eAudioMetadataArtist eAudioMetadataComment "
    "eAudioMetadataGenre eAudioMetadataTitle eAudioMetadataYear eAudioSampleRate eCloudBoxName "
    "eCloudBoxPathFilename eCloudDropBoxName eCloudDropBoxPathFilename eCloudGoogleDriveName "
    "eCloudGoogleDrivePathFilename eCloudICloudDriveName eCloudIcloudDrivePathFilename eCloudKDriveName "
    "eCloudKDrivePathFilename eCloudMegaName eCloudMegaPathFilename eCloudOneDriveName eCloudOneDrivePathFilename "
    "eCloudPCloudName eCloudPCloudPathFilename eCloudXName eCloudXPathFilename eFileDateTime eFileDay eFileExt "
    "eFileName eFilePath eFileSize eImageDimension eImageMetadataDateTime eImageMetadataDay "
    "eImageMetadataDeviceName eImageMetadataGPS eImageProportion eTrash eVideoBitrate eVideoDimension "
    "eVideoDuration eVideoFPS eVideoProportion gbArchives gbCache gbConfigIssues gbExcludedFiles gbFilesProperties "
    "gbFilters01 gbFilters02 gbIdentifySubGroups gbModeMediaSimilarContent gbParamsSearch gbSP_OptionsFileX "
    "gbSleepMode gbTrash iParamsLogo iScanResultLogo imAboutVrx imAboutVrx0 imAboutVrx4 imFond imModeFileX "
    "imModeMediaNotSimilairContent imModeMediaSimilairContent imParamsLeft imScanConfig imScanResultLeft imgRibbon "
    "lAudios lAudiosRollover lFileSizeMax lFileSizeMin lImages lImagesRollover lLang lModeFileX lModeFileXRollover "
    "lModeMediaNotSimilarContent lModeMediaNotSimilarContentRollover lModeMediaSimilarContent "
    "lModeMediaSimilarContentRollover lReady4Release lSensibility lSensibilityMax lSensibilityMin "
    "lSensibilityNormal lSensibilityRollover lVersionAppli lVersionLang lVideos lVideosRollover "
    "leArchivesFileSizeMax leArchivesSizeMax leAutoPurgeCacheFileDays leAutoPurgeCacheFileSize leCsvSeparator "
    "leDateFrom leDateTo leDeleteCacheTooOldDays leImageMargin100Value leSelectionOpenMaxFiles "
    "leSleepModeThresholdDuration ll7Zip llBlabla llHelpUserGuide mConfigIssues mExcludedFiles mPathWildcards "
    "mcMinMaxFileDate miClearCacheDbLite miClearCacheExcludedFiles miClearCacheForceSimilarity "
    "miCriteriaFiltersUnselectAll miDirsAddFiles2List miDirsAddHostName miDirsClearFiles2List miDirsOpenExplorer "
    "miDirsReLoadTreeEx miDirsUncheckAll miExcludedFilesClearBlackListOnly miExcludedFilesClearCrashOnly "
    "miExcludedFilesClearProcessingOnly miFilesExplorer miFilesOpen miFilesProperties miHideRibbon miNetworkScan "
    "miOpenExplorerLogsDir miPathWildcardsAddFolders miProfileCurrentUpdate miProfiles miProfilesLoad "
    "miProfilesManage miRemoveHostName miScanConfigDefault pAbout pAboutLeft pAboutTop pAboutVrx pCellHintRef "
    "pFileX pFilters pHelp pHelpLeft pHelpTop pJobRunningRef pJobRunningRightRef pLeftRef pMode pParams "
    "pParamsAdvanced pParamsClouds pParamsExpert0 pParamsExpert1 pParamsExpert2 pParamsExpert3 pParamsGeneral "
    "pParamsLeft pParamsSearch pParamsTop pProgressRef pProperties1 pRibbon pRightRef pScanConfigLeft "
    "pScanConfigRight pScanConfigTop pScanEmptyLeft pScanResultRef pScanResultRight pScanResultTabs pScanResultTop "
    "pSelectDirs pbAudios pbCellHintIconRef pbDirs pbImages pbPausingRef pbSensibilityHigh pbSensibilityLow "
    "pbSensibilityVeryHigh pbSensibilityVeryLow pbTipOnStarting1 pbVideos pcConfig pcCriteria pcDebug "
    "pcDebugDBLite pcFilters pcMain pcParams pcParamsExpert pcStatsRef pmClearCaches pmClearExcludedFiles pmDirs "
    "pmFiles pmLogs pmPathWildcards pmRibbon pmSelectParams sSelectDirs sSensibilityCursor sSensibilityVert "
    "sbAbout sbAudios sbClouds sbCriteriaAudio sbCriteriaImage sbCriteriaVideo sbDirs sbFilterFTaudioRef "
    "sbFilterFTimageRef sbFilterFTvideoRef sbFilterFilesRef sbFilterFoldersRef sbHelp sbImages sbParams "
    "sbPauseContinueRef sbRef sbStatsHistoRef sbStopRef sbVideos sgDebugASH sgDebugAdmin sgDebugFiles sgDebugISH "
    "sgDebugMETA sgDebugVSH sgExifRef sgFiles tbCellsSizeRef tfFilters01 tfFilters02 tsAbout tsAudio tsCriteria "
    "tsDebug tsDebugDBLite tsDebugDBLiteASH tsDebugDBLiteDataAdmin tsDebugDBLiteFiles tsDebugDBLiteISH "
    "tsDebugDBLiteMETA tsDebugDBLiteVSH tsDebugDivers tsFileX tsFilenameWildcards tsFilters tsHelp tsImage "
    "tsMinMaxFileDate tsMinMaxFileSize tsMode tsParams tsParamsAdvanced tsParamsClouds tsParamsExpert "
    "tsParamsExpert0 tsParamsExpert1 tsParamsExpert2 tsParamsExpert3 tsParamsGeneral tsParamsSearch "
    "tsPathWildcards tsProperties tsScanConfig tsScanResult tsStatsFilesRef tsStatsFoldersRef tsStatsHistoRef "
    "tsVideo udAudioMetadataYear udFileDateTime udFileDay udFileExt udFileName udFilePath udFileSize "
    "udImageDimension udImageMetadataDateTime udImageMetadataDay udImageMetadataDeviceName udImageMetadataGPS "
    "udImageProportion udVideoBitrate udVideoDimension udVideoFPS udVideoProportion "
    // The labels of the texts and of the labelled edits.
    "lArchivesScanRegularArchives lArchivesScanUnalterableArchives lFilenameWildcards lMinMaxFileDate "
    "lMinMaxFileSize lPathWildcards lScanResultLeft lSlowParam lVideoAnalysisMode leDateFromLabel leDateToLabel "
    "lFileSizeMinLabel lFileSizeMaxLabel leSleepModeThresholdDurationLabel leCsvSeparatorLabel "
    "leDeleteCacheTooOldDaysLabel leDebugNumberALabel leDebugNumberBLabel "
    // The help, about and debug pages' own.
    "lHelpOnline imHelpOnline lHelpVideo llWebSite leDebugNumberA leDebugNumberB bDebugXOR bDebugAND "
    "mDebugDivers ";

class MainTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        gSettings.NumMaxThreadsX32 = 24;
        gSettings.AppliTop = -1;
        gSettings.AppliLeft = -1;
        gSettings.AppliWidth = -1;
        gSettings.AppliHeight = -1;
    }
    void TearDown() override
    {
        gStartFileOptions = TStartFileOptions();
        gCommandLineParams.WindowState = 0;
    }
};

QStringList NamesOf(const QList<QWidget*>& list)
{
    QStringList names;
    for (const QWidget* w : list)
        names << w->objectName();
    return names;
}

bool SortedByPosition(const QList<QWidget*>& list)
{
    return std::is_sorted(list.begin(), list.end(), [](const QWidget* a, const QWidget* b) {
        return a->y() < b->y() || (a->y() == b->y() && a->x() < b->x());
    });
}

} // namespace

TEST(FormMurvoTest, NineImageListsOfTheirSizesAndCounts)
{
    const TfFormMurvo form;
    EXPECT_EQ(form.size(), QSize(0, 0));
    EXPECT_FALSE(form.isVisible());
    struct sCase
    {
        const char* name;
        int size;
        int count;
    };
    const sCase cases[] = {{"ilPopupMenuGrid", 16, 67},     {"ilCellHint", 16, 17},       {"ilHelpIcons", 27, 2},
                           {"ilScanThumbnailsMasked", 256, 5}, {"ilTreeExArrow", 15, 4},   {"ilTreeExDirs", 16, 31},
                           {"ilPopupSelectParams", 16, 5}, {"ilPopupFiles", 16, 3},      {"ilPopupDirs", 16, 8}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const sCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const TfFormMurvo::sListInfo& info = TfFormMurvo::kLists[i];
        EXPECT_STREQ(info.name, c.name);
        const TImageList& list = form.*info.list;
        EXPECT_EQ(list.Width(), c.size);
        EXPECT_EQ(list.Height(), c.size);
        ASSERT_EQ(list.Count(), c.count);
        // Neighbouring pictures differ, so an index picks a picture of its own.
        for (int k = 1; k < c.count; ++k)
            EXPECT_NE(list.Image(k - 1), list.Image(k)) << k;
    }
    // The thumbnail-size pictures are opaque (24-bit colour).
    EXPECT_EQ(qAlpha(form.ilScanThumbnailsMasked.Image(0).pixel(0, 0)), 255);
}

TEST_F(MainTest, EveryNamedComponentExistsOnce)
{
    TfMain main;
    const QStringList names = QString::fromLatin1(kComponentNames).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GT(names.size(), 400);
    for (const QString& name : names) {
        const auto found = main.findChildren<QObject*>(name);
        EXPECT_EQ(found.size(), 1) << name.toStdString();
    }
    EXPECT_EQ(main.objectName(), QStringLiteral("fMain"));
    EXPECT_EQ(main.size(), QSize(798, 568));

    // Class filters tell these apart.
    EXPECT_NE(dynamic_cast<TShape*>(main.sSensibilityVert), nullptr);
    EXPECT_NE(dynamic_cast<TShape*>(main.sSensibilityCursor), nullptr);
    EXPECT_NE(dynamic_cast<TToggleSwitch*>(main.tsPathWildcards), nullptr);
    EXPECT_EQ(main.pmFiles->actions().size(), 3);
    EXPECT_EQ(main.pmDirs->actions().size(), 9); // with the separator
    EXPECT_TRUE(main.pmDirs->actions()[6]->isSeparator());
    EXPECT_EQ(main.miProfiles->actions().size(), 3);
    EXPECT_EQ(main.miExcludedFilesClearCrashOnly->text(), QStringLiteral("Clear CrashFiles only"));
    EXPECT_EQ(main.bhHint->Delay, 800);
    EXPECT_EQ(main.bhHint->HideAfter, 4000);
    EXPECT_TRUE(main.mExcludedFiles->isReadOnly());
    EXPECT_EQ(main.cbConfirmMasterFileReplacement->count(), 3);
    EXPECT_EQ(main.cbImageMargin100Mode->itemText(2), QStringLiteral("% Max(X, Y)"));
}

TEST_F(MainTest, PagesAndTabsAtStart)
{
    TfMain main;
    main.show();
    struct sTabs
    {
        TPageControl* control;
        int height;
    };
    for (const sTabs& t : {sTabs{main.pcMain, 40}, sTabs{main.pcConfig, 40}, sTabs{main.pcCriteria, 30},
                           sTabs{main.pcFilters, 30}, sTabs{main.pcParams, 30}, sTabs{main.pcParamsExpert, 25}}) {
        SCOPED_TRACE(t.control->objectName().toStdString());
        EXPECT_EQ(t.control->tabBar()->tabRect(0).height(), t.height);
    }
    QStringList visible;
    for (int i = 0; i < main.pcMain->count(); ++i) {
        if (main.pcMain->isTabVisible(i))
            visible << main.pcMain->widget(i)->objectName();
    }
    EXPECT_EQ(visible, (QStringList{"tsScanConfig", "tsScanResult", "tsParams", "tsAbout", "tsHelp"}));
    EXPECT_EQ(main.pcMain->currentWidget(), main.tsScanConfig);
    EXPECT_EQ(main.pcParams->currentWidget(), main.tsParamsGeneral);
    EXPECT_EQ(main.pcParamsExpert->currentWidget(), main.tsParamsExpert0);
    EXPECT_FALSE(main.pcParams->isTabVisible(main.pcParams->indexOf(main.tsParamsExpert)));
    for (int i = 0; i < main.pcParams->count(); ++i) {
        if (main.pcParams->widget(i) != main.tsParamsExpert) {
            EXPECT_TRUE(main.pcParams->isTabVisible(i)) << i;
        }
    }
    // The ribbon shows, as its option is ticked by default, and takes its
    // room above the pages.
    EXPECT_TRUE(main.pRibbon->isVisible());
    EXPECT_EQ(main.pcMain->geometry(), QRect(0, 56, 798, 568 - 56));
    EXPECT_FALSE(main.lVersionLang->isVisibleTo(&main));
    EXPECT_FALSE(main.leDeleteCacheTooOldDays->isVisibleTo(&main));
    main.pcMain->setCurrentWidget(main.tsScanResult);
    EXPECT_TRUE(main.pScanResultRight->isVisible());
    EXPECT_FALSE(main.pScanResultRef->isVisible());
    // Hidden, it leaves the pages the whole window.
    main.cbRibbonVisible->setChecked(false);
    EXPECT_EQ(main.pcMain->geometry(), QRect(0, 0, 798, 568));
}

TEST_F(MainTest, ConstructionStepsInOrder)
{
    testutil::TLogCapture log;
    {
        TfMain main;
    }
    const auto entries = log.EntriesOf(QStringLiteral("Main"));
    std::vector<QString> steps;
    for (const auto& [e, text] : entries)
        steps.push_back(e.function + QLatin1Char(':') + e.description.section(QLatin1Char(' '), 0, 1));
    const std::vector<QString> expected = {
        "ManageCrashFiles:Crash files",
        "MainCreate:Force similarity",
        "MainCreate:Begin Step", // the file-type cards
        "MainCreate:End Step",
        "PrepareWorkingDirectoryStep3:Begin Step",
        "PrepareWorkingDirectoryStep3:End Step",
        "MainCreate:Begin Step", // the device list
        "MainCreate:End Step",
        "MainCreate:Begin Step", // the folder tree
        "MainCreate:End Step",
        "MainCreate:Begin Step", // the disk view
        "MainCreate:End Step",
        "PrepareLogsStep2:Begin Step",
        "PrepareLogsStep2:Computer",
        "PrepareLogsStep2:Thumbnail windows",
        "PrepareLogsStep2:End Step",
        "ConfigIssues:Configuration Issues",
        "MainCreate:Begin/End Step",
    };
    EXPECT_EQ(steps, expected);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().first.description, QStringLiteral("Begin/End Step (All steps finished)"));
    // Each numbered step's end (the next entry of its function to end a
    // step) carries its own number, one more than the last.
    int previous = -1;
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        const QString& d = entries[i].first.description;
        if (!d.startsWith(QStringLiteral("Begin Step ")))
            continue;
        const int n = d.mid(11).toInt();
        size_t end = i + 1;
        while (end + 1 < entries.size()
               && (entries[end].first.function != entries[i].first.function
                   || !entries[end].first.description.startsWith(QStringLiteral("End Step "))))
            ++end;
        EXPECT_EQ(entries[end].first.description, QStringLiteral("End Step ") + QString::number(n));
        if (previous >= 0) {
            EXPECT_GT(n, previous);
        }
        previous = n;
    }
}

TEST_F(MainTest, ConstructionCases)
{
    struct sCase
    {
        const char* name;
        std::function<void()> before;
        std::function<void(TfMain&, testutil::TLogCapture&)> check;
    };
    const int processors = GetNumLogicalProcessors();
    auto items = [](const QComboBox& box) {
        QStringList texts;
        for (int i = 0; i < box.count(); ++i)
            texts << box.itemText(i);
        return texts;
    };
    auto forceSimilarityDump = [](testutil::TLogCapture& log) {
        for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main"))) {
            if (e.description == QStringLiteral("Force similarity"))
                return text;
        }
        return QString();
    };
    const sCase cases[] = {
        {"threads 2", [] { gSettings.NumMaxThreadsX32 = 2; },
         [&](TfMain& m, testutil::TLogCapture&) {
             EXPECT_EQ(items(*m.cbMaxThreads), (QStringList{"0", "1", "2"}).mid(0, std::min(processors, 2) + 1));
         }},
        {"threads 24", [] {},
         [&](TfMain& m, testutil::TLogCapture&) {
             EXPECT_EQ(m.cbMaxThreads->count(), std::min(processors, 24) + 1);
             EXPECT_EQ(m.cbMaxThreads->itemText(0), QStringLiteral("0"));
         }},
        {"threads negative", [] { gSettings.NumMaxThreadsX32 = -3; },
         [&](TfMain& m, testutil::TLogCapture&) { EXPECT_EQ(items(*m.cbMaxThreads), QStringList{"0"}); }},
        {"no pairs", [] {},
         [&](TfMain&, testutil::TLogCapture& log) {
             EXPECT_TRUE(forceSimilarityDump(log).contains(QStringLiteral("Empty list")));
         }},
        {"two pairs",
         [] {
             TRegistry reg;
             ASSERT_TRUE(reg.OpenKey(GetRegistryKeyPath() + QStringLiteral("\\ForceSimilarity"), true));
             reg.WriteInteger(QStringLiteral("/a|/b"), 1);
             reg.WriteInteger(QStringLiteral("/c|/d"), 1);
         },
         [&](TfMain&, testutil::TLogCapture& log) {
             const QString dump = forceSimilarityDump(log);
             EXPECT_TRUE(dump.contains(QStringLiteral("/a|/b\r\n/c|/d\r\n"))) << dump.toStdString();
             EXPECT_FALSE(dump.contains(QStringLiteral("Empty list")));
         }},
        {"minimized", [] { gCommandLineParams.WindowState = -1; },
         [](TfMain& m, testutil::TLogCapture&) { EXPECT_TRUE(m.windowState() & Qt::WindowMinimized); }},
        {"maximized", [] { gCommandLineParams.WindowState = 1; },
         [](TfMain& m, testutil::TLogCapture&) { EXPECT_TRUE(m.windowState() & Qt::WindowMaximized); }},
        {"other state", [] { gCommandLineParams.WindowState = 0; },
         [](TfMain& m, testutil::TLogCapture&) { EXPECT_EQ(m.windowState(), Qt::WindowNoState); }},
        {"width 1000", [] { gSettings.AppliWidth = 1000; },
         [](TfMain& m, testutil::TLogCapture&) {
             EXPECT_EQ(m.width(), 1014);
             EXPECT_EQ(m.height(), 568);
             EXPECT_EQ(m.minimumSize(), QSize(798, 568));
         }},
        {"width -1", [] {}, [](TfMain& m, testutil::TLogCapture&) { EXPECT_EQ(m.width(), 798); }},
        {"width 100", [] { gSettings.AppliWidth = 100; },
         [](TfMain& m, testutil::TLogCapture&) { EXPECT_EQ(m.width(), 798); }},
        {"height and place", [] { gSettings.AppliHeight = 700; gSettings.AppliTop = 30; gSettings.AppliLeft = 40; },
         [](TfMain& m, testutil::TLogCapture&) {
             EXPECT_EQ(m.height(), 707);
             EXPECT_EQ(m.pos(), QPoint(40, 30));
         }},
        {"storage folder", [] {},
         [](TfMain& m, testutil::TLogCapture&) {
             EXPECT_EQ(m.eTrash->text(), GetStorageDir());
             m.eTrash->setText(QStringLiteral("/kept"));
             m.PrepareWorkingDirectoryStep3();
             EXPECT_EQ(m.eTrash->text(), QStringLiteral("/kept"));
         }},
        {"no debug mode", [] {},
         [](TfMain& m, testutil::TLogCapture&) {
             EXPECT_FALSE(m.DebugModeOn);
             EXPECT_EQ(gLogs->LevelIndex(), 2);
             EXPECT_FALSE(gCrashFiles->CrashModeOn);
         }},
        {"debug mode", [] { gStartFileOptions.DebugMode = true; },
         [](TfMain& m, testutil::TLogCapture&) {
             EXPECT_TRUE(m.DebugModeOn);
             EXPECT_EQ(gLogs->LevelIndex(), 3);
             EXPECT_TRUE(gCrashFiles->CrashModeOn);
         }},
        {"crash mode", [] { gStartFileOptions.CrashMode = true; },
         [](TfMain& m, testutil::TLogCapture&) {
             EXPECT_FALSE(m.DebugModeOn);
             EXPECT_TRUE(gCrashFiles->CrashModeOn);
         }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.before();
        testutil::TLogCapture log;
        {
            TfMain main;
            c.check(main, log);
            if (gCrashFiles != nullptr)
                gCrashFiles->SetCrashMode(false);
        }
        TearDown();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }
}

TEST_F(MainTest, MenusAndControlLists)
{
    TfMain main;
    QStringList menus;
    for (const TPopupMenu* m : main.PopupMenus)
        menus << m->objectName();
    EXPECT_EQ(menus, (QStringList{"pmFiles", "pmDirs", "pmRibbon", "pmLogs", "pmClearExcludedFiles", "pmSelectParams",
                                  "pmClearCaches", "pmPathWildcards"}));

    struct sList
    {
        const QList<QWidget*>* list;
        QWidget* container;
        int count;
    };
    const sList lists[] = {{&main.FilesPropertiesBoxes, main.gbFilesProperties, 6},
                           {&main.FileXOptionsBoxes, main.gbSP_OptionsFileX, 1},
                           {&main.ImageCriteriaBoxes, main.sbCriteriaImage->widget(), 9},
                           {&main.VideoCriteriaBoxes, main.sbCriteriaVideo->widget(), 7},
                           {&main.AudioCriteriaBoxes, main.sbCriteriaAudio->widget(), 10}};
    for (const sList& l : lists) {
        SCOPED_TRACE(l.container->objectName().toStdString());
        EXPECT_EQ(l.list->size(), l.count);
        EXPECT_TRUE(SortedByPosition(*l.list));
        for (QWidget* w : *l.list) {
            EXPECT_EQ(w->parentWidget(), l.container);
            EXPECT_NE(qobject_cast<QCheckBox*>(w), nullptr);
        }
    }
    EXPECT_EQ(main.FilesPropertiesBoxes.front(), main.cbFileName);
    EXPECT_EQ(main.FilesPropertiesBoxes.back(), main.cbFileSize);
    // No grandchildren: the sub-group's boxes stay out of their parent's list.
    QStringList switches = NamesOf(main.FilterSwitches);
    EXPECT_EQ(switches.size(), 4);
    EXPECT_TRUE(SortedByPosition(main.FilterSwitches));
    switches.sort();
    EXPECT_EQ(switches,
              (QStringList{"tsFilenameWildcards", "tsMinMaxFileDate", "tsMinMaxFileSize", "tsPathWildcards"}));
}

TEST_F(MainTest, ProgressTimerPostsTicksToTheWindow)
{
    TfMain main;
    ASSERT_NE(main.ProgressTimer, nullptr);
    struct TCounter : QObject
    {
        int ticks = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            ticks += e->type() == static_cast<QEvent::Type>(WM_ProgressTick) ? 1 : 0;
            return false;
        }
    } counter;
    main.installEventFilter(&counter);
    // The start of a search starts it.
    EXPECT_EQ(main.ScanStartTick, 0u);
    main.OnScanStarted(nullptr);
    EXPECT_NE(main.ScanStartTick, 0u);
    EXPECT_TRUE(testutil::ProcessEventsUntil([&] { return counter.ticks >= 2; }, 10000));
    main.ProgressTimer->Stop();
    main.removeEventFilter(&counter);
}

TEST_F(MainTest, ThemeDecidesTabHandlersAndMenuDrawing)
{
    const QString themes = GetThemesDir();
    ASSERT_TRUE(QDir().mkpath(themes + QStringLiteral("/Styled")));
    ASSERT_TRUE(QDir().mkpath(themes + QStringLiteral("/Plain")));
    auto put = [&](const char* theme, const QByteArray& ini) {
        QFile f(themes + QLatin1Char('/') + QLatin1String(theme) + QStringLiteral("/Theme.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
    };
    put("Styled", "[Common]\nVclStyle=Glow.vsf\nMenuOwnerDraw=1\nPcSelectParamsOwnerDraw=1\n");
    put("Plain", "[Common]\nVclStyle=\nMenuOwnerDraw=0\nPcSelectParamsOwnerDraw=1\n");
    gSettings.Theme.Set(QStringLiteral("Plain"));
    {
        TfMain main;
        EXPECT_EQ(main.cbThemes->currentText(), QStringLiteral("Plain"));
        auto check = [&](bool styled, bool menus) {
            for (TPageControl* pc : main.ThemedPageControls()) {
                SCOPED_TRACE(pc->objectName().toStdString());
                EXPECT_EQ(pc->OnDrawTab == nullptr, styled);
                if (styled) {
                    EXPECT_FALSE(pc->OwnerDraw());
                }
            }
            for (TPopupMenu* menu : main.PopupMenus) {
                EXPECT_EQ(menu->OwnerDraw, menus);
                for (QAction* item : menu->actions()) {
                    EXPECT_EQ(HasDrawItemHandler(*item), menus) << item->objectName().toStdString();
                    if (item->menu() != nullptr) {
                        for (QAction* sub : item->menu()->actions())
                            EXPECT_EQ(HasDrawItemHandler(*sub), menus);
                    }
                }
            }
        };
        check(false, false);
        // The owner-drawn page controls keep their setting and draw through
        // their handler.
        EXPECT_TRUE(main.pcParams->OwnerDraw());
        EXPECT_TRUE(main.pcParams->DrawsTabsItself());

        main.cbThemes->setCurrentText(QStringLiteral("Styled"));
        main.ApplyTheme(false);
        EXPECT_TRUE(gThemeFonts->Styled);
        check(true, true);
        // The layout sets the owner-draw flag from the theme again, but
        // without a handler the style still draws the tabs.
        main.ApplyTheme(true);
        for (TPageControl* pc : main.ThemedPageControls()) {
            EXPECT_EQ(pc->OnDrawTab, nullptr);
            EXPECT_TRUE(pc->OwnerDraw());
            EXPECT_FALSE(pc->DrawsTabsItself());
        }

        main.cbThemes->setCurrentText(QStringLiteral("Plain"));
        main.ApplyTheme(false);
        check(false, false);
    }
    gSettings.Theme.Set(QString());
    QDir(themes).removeRecursively();
}

TEST_F(MainTest, TheWindowConnectsItsLauncherEntryAndLeavesNoBarNorLockBehind)
{
    testutil::TPrivateBus bus;
    testutil::TFakeLogind logind(bus.Address());
    testutil::TLauncherListener listener(bus.Address());
    ASSERT_TRUE(logind.Registered());
    ASSERT_TRUE(listener.Listening());
    auto* main = new TfMain();
    ASSERT_NE(gTaskbarProgress, nullptr);
    EXPECT_TRUE(gTaskbarProgress->Connected());
    // A search keeps the system awake when the window goes.
    KeepSystemAwake(QStringLiteral("Searching"));
    ASSERT_TRUE(testutil::ProcessEventsUntil([] { return SystemAwakeHeld(); }, 10000));
    delete main;
    EXPECT_FALSE(SystemAwakeHeld());
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return logind.LockReleased(0); }, 10000));
    ASSERT_TRUE(listener.Flush());
    // Connected with the bar hidden, and hidden again at the end.
    ASSERT_EQ(listener.Updates().size(), 2u);
    for (const auto& update : listener.Updates())
        EXPECT_FALSE(update.properties.value(QStringLiteral("progress-visible")).toBool());
}

TEST_F(MainTest, TheSleepCountdownOpensCentredOnTheWindow)
{
    TfMain main;
    fMain = &main;
    main.setGeometry(120, 80, 900, 700);
    main.show();
    auto* countdown = new TfSleepMode(nullptr, QStringLiteral("%0%"));
    countdown->show();
    EXPECT_LE((countdown->geometry().center() - main.geometry().center()).manhattanLength(), 1);
    countdown->close();
    fMain = nullptr;
}

TEST_F(MainTest, DestructionFreesAndClearsTheProgramWideObjects)
{
    testutil::TLogCapture log;
    auto* main = new TfMain();
    EXPECT_NE(gCrashFiles, nullptr);
    EXPECT_NE(MediaPlayer, nullptr);
    EXPECT_NE(IdCardsExt, nullptr);
    EXPECT_NE(IdCardsCodec, nullptr);
    EXPECT_NE(gTaskbarProgress, nullptr);
    EXPECT_EQ(gTaskbarProgress->Window(), main->Handle());
    EXPECT_NE(gThemeFonts, nullptr);
    EXPECT_NE(GetDeviceList(), nullptr);
    EXPECT_NE(fHint, nullptr);
    ASSERT_NE(ScansManager, nullptr);
    EXPECT_EQ(ScansManager->GetScanCount(true), 0);
    // The searches see the window's pages and its two check boxes.
    main->ShowScanResultPage();
    EXPECT_EQ(main->pcMain->currentWidget(), main->tsScanResult);
    main->ShowScanConfigPage();
    EXPECT_EQ(main->pcMain->currentWidget(), main->tsScanConfig);
    main->cbAutoHideEmptyGroups->setChecked(!main->AutoHideEmptyGroups);
    EXPECT_EQ(main->AutoHideEmptyGroups.load(), main->cbAutoHideEmptyGroups->isChecked());
    main->cbShowHint->setChecked(!main->ShowHint);
    EXPECT_EQ(main->ShowHint.load(), main->cbShowHint->isChecked());
    ASSERT_NE(main->TreeEx, nullptr);
    EXPECT_EQ(main->TreeEx->ArrowImages, &fFormMurvo->ilTreeExArrow);
    EXPECT_EQ(main->TreeEx->FolderImages, &fFormMurvo->ilTreeExDirs);
    EXPECT_EQ(main->TreeEx->PaintBox, main->pbDirs);
    for (QLabel* label : main->RolloverLabels())
        EXPECT_TRUE(label->property("Transparent").toBool()) << label->objectName().toStdString();
    // The background under the mouse makes them transparent again.
    main->lImagesRollover->setProperty("Transparent", false);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(main->imFond, &enter);
    EXPECT_TRUE(main->lImagesRollover->property("Transparent").toBool());
    // The language manager is the window's to free.
    gLang = new TLang(dir.path(), QStringLiteral("Quenlowe"));
    delete main;
    EXPECT_EQ(ScansManager, nullptr);
    EXPECT_EQ(gCrashFiles, nullptr);
    EXPECT_EQ(MediaPlayer, nullptr);
    EXPECT_EQ(IdCardsExt, nullptr);
    EXPECT_EQ(IdCardsCodec, nullptr);
    EXPECT_EQ(gTaskbarProgress, nullptr);
    EXPECT_EQ(gThemeFonts, nullptr);
    EXPECT_EQ(GetDeviceList(), nullptr);
    EXPECT_EQ(gLang, nullptr);
    EXPECT_EQ(gDBLiteDesc, nullptr);
}

TEST_F(MainTest, ARunThatDiedInASearchIsCounted)
{
    {
        TCrashFiles previous;
        previous.SetScanRunning(QStringLiteral("Scan=all"));
    } // the run ends without clearing the marker
    testutil::TLogCapture log;
    const int before = gSettings.NumAppliCr;
    TfMain main;
    EXPECT_TRUE(gCrashFiles->CrashDetected);
    EXPECT_EQ(gSettings.NumAppliCr, before + 1);
    const auto entries = log.EntriesOf(QStringLiteral("Main"));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].first.function, QStringLiteral("ManageCrashFiles"));
    EXPECT_EQ(entries[0].first.description, QStringLiteral("Crash files defense:On"));
    const QString lists = gCrashFiles->GetReport(false, false);
    EXPECT_TRUE(entries[0].second.contains(QStringLiteral("\r\nAppli crash detected on last VRX execution!\r\n"
                                                          "Total num appli crashes=%1\r\nScan=all\r\n\r\n")
                                               .arg(before + 1)
                                           + lists))
        << entries[0].second.toStdString();
    // The expert page shows the lists under headings a user reads, and the
    // crash mode the crash turned on.
    EXPECT_EQ(main.mExcludedFiles->toPlainText(),
              QStringLiteral("Files that stopped a search, left out of later searches:\n    (none)\n\n"
                             "Files under analysis when the program last stopped:\n    (none)\n\n"
                             "Files excluded from the searches:\n    (none)"));
    EXPECT_TRUE(main.cbCrashMode->isChecked());
}

TEST_F(MainTest, ANormalPreviousRunShowsTheListsAlone)
{
    {
        TCrashFiles previous;
        previous.AddCrashFile(QStringLiteral("/data/Film.mkv\tSize=12"));
    }
    testutil::TLogCapture log;
    const int before = gSettings.NumAppliCr;
    TfMain main;
    EXPECT_EQ(gSettings.NumAppliCr, before);
    const auto entries = log.EntriesOf(QStringLiteral("Main"));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].first.description, QStringLiteral("Crash files defense:Off"));
    const QString lists = gCrashFiles->GetReport(false, false);
    EXPECT_TRUE(lists.contains(QStringLiteral("/data/Film.mkv\tSize=12\t"))) << lists.toStdString();
    EXPECT_TRUE(entries[0].second.contains(lists)) << entries[0].second.toStdString();
    EXPECT_FALSE(entries[0].second.contains(QStringLiteral("Appli crash")));
    const QString memo = main.mExcludedFiles->toPlainText();
    EXPECT_TRUE(memo.startsWith(QStringLiteral("Files that stopped a search, left out of later searches:\n\u21D2"
                                               "/data/Film.mkv\tSize=12\t")))
        << memo.toStdString();
    EXPECT_TRUE(memo.endsWith(QStringLiteral("\n\nFiles under analysis when the program last stopped:\n    (none)\n\n"
                                             "Files excluded from the searches:\n    (none)")))
        << memo.toStdString();
    EXPECT_FALSE(memo.contains(QStringLiteral("CrashFiles:")));
    EXPECT_FALSE(main.cbCrashMode->isChecked());
}

TEST_F(MainTest, TheSourceTreeListsWhatTheUserExpandsAndSelects)
{
    const QString desk = dir.filePath(QStringLiteral("Desk"));
    ASSERT_TRUE(QDir().mkpath(desk + QStringLiteral("/sub")));
    for (const char* name : {"Desk/one.txt", "Desk/two.txt", "kept.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString userDirs = testutil::IsolateUserFolders() + QStringLiteral("/config/user-dirs.dirs");
    {
        QFile file(userDirs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("XDG_DESKTOP_DIR=\"" + QFile::encodeName(desk) + "\"\n");
    }
    auto rows = [](const QTableWidget& grid) {
        QStringList names;
        for (int row = 1; row < grid.rowCount(); ++row)
            names << grid.item(row, 0)->text();
        return names;
    };
    {
        TfMain main;
        ASSERT_NE(DiskView, nullptr);
        TTreeEx& tree = *main.TreeEx;
        std::vector<int> kinds;
        for (int i = 0; i < tree.Root->ChildCount(); ++i)
            kinds.push_back(tree.Root->GetChild(i)->Kind);
        EXPECT_EQ(kinds, (std::vector<int>{tenSearchFiles, tenCompareFiles, tenLibraries, tenDevicesPortable,
                                           tenComputer, tenNetwork}));
        EXPECT_EQ(main.sgFiles->columnCount(), 3);

        // Expanding a folder lists its subfolders; selecting it, its files.
        DiskView->LibrariesNode->ToggleExpand();
        TTeDir* desktop = DiskView->Desktop;
        ASSERT_EQ(desktop->GetFullPath(), desk);
        desktop->ToggleExpand();
        ASSERT_EQ(desktop->ChildCount(), 1);
        EXPECT_EQ(desktop->GetChild(0)->GetCaption(), QStringLiteral("sub"));
        tree.SetSelected(desktop);
        EXPECT_EQ(rows(*main.sgFiles), (QStringList{"one.txt", "two.txt"}));
        // The selected folder's files are followed, a Quick access folder's
        // subfolders are not.
        EXPECT_EQ(DiskView->WatchCount(), 1);
        // A node without files, then no selection: the header alone.
        tree.SetSelected(DiskView->LibrariesNode);
        EXPECT_EQ(main.sgFiles->rowCount(), 1);
        EXPECT_EQ(DiskView->WatchCount(), 0);
        tree.SetSelected(desktop->GetChild(0));
        tree.ClearSelection();
        EXPECT_EQ(main.sgFiles->rowCount(), 1);

        // A heading shows its list, also after a reload of the tree, which
        // keeps the folders the user opened open.
        DiskView->SearchFiles.Add({dir.filePath(QStringLiteral("kept.txt"))});
        tree.SetSelected(DiskView->SearchHeading);
        EXPECT_EQ(rows(*main.sgFiles), QStringList{dir.filePath(QStringLiteral("kept.txt"))});
        main.miDirsReLoadTreeExClick();
        EXPECT_EQ(main.sgFiles->rowCount(), 1);
        EXPECT_EQ(tree.GetSelected(), nullptr);
        EXPECT_TRUE(DiskView->Desktop->Layout.Expanded);
        EXPECT_EQ(DiskView->Desktop->ChildCount(), 1);
        tree.SetSelected(DiskView->SearchHeading);
        EXPECT_EQ(rows(*main.sgFiles), QStringList{dir.filePath(QStringLiteral("kept.txt"))});
    }
    EXPECT_EQ(DiskView, nullptr);
    QFile::remove(userDirs);
}

TEST(PageControlTest, OwnerDrawnTabsGoToTheHandler)
{
    TPageControl control;
    control.SetTabHeight(33);
    for (const char* name : {"a", "b", "c"})
        control.addTab(new QWidget(), QString::fromLatin1(name));
    control.setTabVisible(1, false);
    control.resize(300, 200);
    control.show();
    std::vector<std::pair<int, bool>> drawn;
    control.OnDrawTab = [&](TPageControl& c, QPainter&, int index, const QRect& rect, bool active) {
        EXPECT_EQ(&c, &control);
        EXPECT_EQ(rect.height(), 33);
        drawn.emplace_back(index, active);
    };
    control.grab();
    EXPECT_TRUE(drawn.empty()); // not owner-drawn: the style paints
    control.SetOwnerDraw(true);
    control.grab();
    EXPECT_EQ(drawn, (std::vector<std::pair<int, bool>>{{0, true}, {2, false}}));
}
