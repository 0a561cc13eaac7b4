#include "startup/InitExe.h"

#include <chrono>
#include <thread>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "StartupTestUtil.h"
#include "app/Lang.h"
#include "app/Logs.h"
#include "app/MsgDlg.h"
#include "common/DBLiteWait.h"
#include "dblite/DBLiteDesc.h"
#include "decode/AVcodec.h"
#include "decode/MMF.h"
#include "devices/NetworkServers.h"
#include "lib/LibClassStringsBank.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibSpec.h"
#include "logread/LogReader.h"
#include "logread/ZipReader.h"
#include "platform/DpiScale.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "startup/Http.h"
#include "startup/Settings.h"
#include "startup/WebLinks.h"

namespace {

using startuptest::TScopedEnv;

const QString kLangWarning = QStringLiteral("Cannot load language dll. Default language ressource will be used!");

using testutil::WaitOpened;

class StartupStepsTest : public startuptest::TStartupRunTest
{
protected:
    // The language folder holding the build's libraries.
    void InstallLanguages()
    {
        ASSERT_TRUE(QDir().mkpath(GetLangFolder()));
        const QDir built(QStringLiteral(QUENLOWE_LANG_LIBRARIES));
        for (const QString& name : built.entryList({QStringLiteral("*.dll")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(built.filePath(name), GetLangFolder() + QLatin1Char('/') + name));
    }

    startuptest::sEntry Last(const QString& description) const
    {
        startuptest::sEntry found;
        for (const startuptest::sEntry& e : Entries())
            if (e.head.description == description)
                found = e;
        EXPECT_EQ(found.head.description, description);
        return found;
    }
};

TEST_F(StartupStepsTest, CacheAgeCheck)
{
    constexpr std::uint32_t t = 1'800'000'000u;
    struct sCase
    {
        std::uint32_t next;
        std::int32_t days;
        std::uint32_t now;
        std::int32_t handed;
        std::uint32_t nextAfter;
    };
    const sCase cases[] = {
        {0, 180, t, 0, t + 2'592'000u},              // first start: the first check in 30 days
        {t, 180, t, 0, t},                            // at the check time: not due
        {t, 180, t + 1, 180, t + 1 + 2'592'000u},     // one second later: due
        {t, 0, t + 1, 0, t + 1 + 2'592'000u},         // due with 0 days: 0 handed, still moved
        {t + 5, 180, t, 0, t + 5},                    // ahead
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.now - t);
        gSettings.NextCheckDeleteCacheTooOld = c.next;
        gSettings.DeleteCacheTooOldDays = c.days;
        EXPECT_EQ(CheckCacheTooOld(c.now), c.handed);
        EXPECT_EQ(gSettings.NextCheckDeleteCacheTooOld.load(), c.nextAfter);
    }
}

TEST_F(StartupStepsTest, ScreenScaleIsOneAndLogged)
{
    DpiScaleFactor = 1.5f;
    PrepareScreenScale();
    EXPECT_EQ(DpiScaleFactor, 1.0f);
    const startuptest::sEntry e = Last(QStringLiteral("ScaleFactor"));
    EXPECT_EQ(e.head.level, QStringLiteral("Init"));
    EXPECT_EQ(e.details, QStringLiteral("Windows Scale Factor=100%\r\nDPI Scale Factor=100%  (DPI=96)"));
}

TEST_F(StartupStepsTest, LanguageChoice)
{
    struct sCase
    {
        const char* langDll;
        bool libraries;
        std::int32_t dbgCode;
        const char* loaded;  // the library file loaded, "" for none
        const char* langDllAfter;
        bool warned;
    };
    const sCase cases[] = {
        {"LangFR", true, 0, "LangFRx32.dll", "LangFR", false},
        {"LangXX", true, 0, "LangDEx32.dll", "LangDE", true}, // the first of the list (by language name)
        {"LangXX", false, kDeveloperCode, "", "LangXX", true},
        {"LangEN", true, kDeveloperCode, "LangENx32.dll", "LangEN", false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.langDll) + (c.libraries ? " with libraries" : " without"));
        delete gLang;
        gLang = nullptr;
        messages.clear();
        DeleteDirTree(GetLangFolder(), false);
        if (c.libraries)
            InstallLanguages();
        gSettings.LangDll = QString::fromLatin1(c.langDll);
        gSettings.DbgCode = c.dbgCode;
        gSettings.LangSource_F = static_cast<std::int32_t>(TLang::kLocalIfNotInDll);

        PrepareLang();
        ASSERT_NE(gLang, nullptr);
        EXPECT_EQ(gLang->GetLangFileName(), QString::fromLatin1(c.loaded));
        EXPECT_EQ(gSettings.LangDll.Get(), QString::fromLatin1(c.langDllAfter));
        EXPECT_EQ(gLang->showMissingIds, c.dbgCode == kDeveloperCode);
        if (c.warned) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].kind, eMsgDlgKind::Warning);
            EXPECT_EQ(messages[0].text, kLangWarning);
            const startuptest::sEntry w = Last(kLangWarning);
            EXPECT_EQ(w.head.level, QStringLiteral("Warning"));
            EXPECT_EQ(w.details, QString::fromLatin1(c.langDllAfter));
        } else {
            EXPECT_TRUE(messages.empty());
        }
        // Without a library the own texts serve.
        if (!c.libraries) {
            EXPECT_EQ(GetLangText(4), QStringLiteral("English"));
        }
        EXPECT_EQ(Last(QStringLiteral("Lang")).details,
                  QStringLiteral("\r\nLanguage:") + QString::fromLatin1(c.langDllAfter) + QStringLiteral(" (")
                      + GetLangText(4) + QStringLiteral(") Version:") + GetLangText(5) + QStringLiteral("     Rev:")
                      + GetLangText(6) + QStringLiteral("    Date last rev.:") + GetLangText(7));
    }
    // A language object made already is kept.
    TLang* made = gLang;
    PrepareLang();
    EXPECT_EQ(gLang, made);
}

TEST_F(StartupStepsTest, DatabaseFolderThatCannotBeMadeThrows)
{
    ASSERT_TRUE(QDir().mkpath(GetWorkingDir() + QStringLiteral("/DB")));
    QFile blocker(GetWorkingDir() + QStringLiteral("/DB_BCK"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const TInitExe initExe;
    try {
        PrepareDBStep1(initExe, false);
        ADD_FAILURE() << "no exception";
    } catch (const ExceptionEx& e) {
        EXPECT_EQ(e.Message, QStringLiteral("DbLite Failed! Cannot create Directory"));
        EXPECT_EQ(e.Details, GetWorkingDir() + QStringLiteral("/DB_BCK"));
        EXPECT_EQ(e.Function, QStringLiteral("PrepareDBStep1"));
        EXPECT_EQ(e.Level, eLogLevel::Error);
    }
    EXPECT_EQ(gDBLiteDesc, nullptr);
    EXPECT_TRUE(messages.empty());
}

TEST_F(StartupStepsTest, DatabaseThatCannotBeOpenedStopsTheProgram)
{
    gLang = new TLang(GetLangFolder(), QStringLiteral("<Quenlowe>"));
    gLang->SetLangSource(TLang::kLocalIfNotInDll); // the own texts
    for (const bool uninstall : {false, true}) {
        SCOPED_TRACE(uninstall);
        messages.clear();
        bool askedTaOnly = !uninstall;
        SetDBOpenFunction([&](TDBLiteDesc&, std::int32_t, bool taOnly) {
            askedTaOnly = taOnly;
            return std::int32_t(2);
        });
        TInitExe initExe;
        initExe.CacheTooOldDays = 180;
        try {
            PrepareDBStep1(initExe, uninstall);
            ADD_FAILURE() << "no exception";
        } catch (const ExceptionEx& e) {
            EXPECT_EQ(e.Message, QStringLiteral("Quenlowe will stop."));
            EXPECT_EQ(e.Level, eLogLevel::Error);
            EXPECT_EQ(e.Details, QString());
        }
        EXPECT_EQ(askedTaOnly, uninstall);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].kind, eMsgDlgKind::Error);
        EXPECT_EQ(messages[0].text,
                  QStringLiteral("A problem has been detected with the memory cache.\r\n\r\n\t-Restart windows to "
                                 "resolve the problem.\r\n\t-If the problem persists, uninstall and reinstall "
                                 "Quenlowe."));
        for (const startuptest::sEntry& e : Entries()) {
            EXPECT_FALSE(e.head.description.startsWith(QStringLiteral("End Step"))); // the step did not end
        }
    }
}

TEST_F(StartupStepsTest, DatabaseOpensWithItsThreadsOrVersionTableOnly)
{
    TInitExe initExe;
    PrepareDBStep1(initExe, false);
    ASSERT_NE(gDBLiteDesc, nullptr);
    EXPECT_EQ(WaitOpened(*gDBLiteDesc), 0);
    EXPECT_TRUE(QFileInfo(GetWorkingDir() + QStringLiteral("/DB_BCK")).isDir());
    EXPECT_EQ(Last(QStringLiteral("End Step 1")).head.function, QStringLiteral("PrepareDBStep1"));

    // Uninstall: the version table only, no opening thread; the state stays 1.
    PrepareDBStep1(initExe, true);
    ASSERT_NE(gDBLiteDesc, nullptr);
    EXPECT_EQ(gDBLiteDesc->GetOpenState(), 1);
    EXPECT_NE(gDBLiteDesc->TA, nullptr);
}

TEST_F(StartupStepsTest, MediaReaderStartsOnlyOnLoadedLibraries)
{
    // Without the libraries the reader is simply not started: no entry.
    FreeRessources();
    EXPECT_EQ(MFStartup(), 0);
    EXPECT_EQ(MFStartupState.load(), 0);
    for (const startuptest::sEntry& e : Entries())
        EXPECT_NE(e.head.description, QStringLiteral("MMF: MFStartup failed!"));
    MFShutdownOnce();
    EXPECT_EQ(MFStartupState.load(), 0);

    ASSERT_EQ(LoadMediaLibraries(), 0);
    EXPECT_EQ(MFStartup(), 1);
    MFShutdownOnce();
    EXPECT_EQ(MFStartupState.load(), 0);
    MFShutdownOnce(); // once more: nothing
    EXPECT_EQ(MFStartupState.load(), 0);
}

// Whether the system's libavcodec is in the process, without loading it.
bool CodecLibraryMapped()
{
    void* handle = dlopen(GetAVcodecLibraryFileName(AVLibCodec).toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

// The early mapping of the system's media libraries drops its own references:
// alone it leaves nothing mapped, beside the loader it leaves the loader's
// libraries, which the unloading then takes out of the process.
TEST_F(StartupStepsTest, MediaPreloadLeavesOnlyTheLoadersLibraries)
{
    FreeRessources();
    if (CodecLibraryMapped())
        GTEST_SKIP() << "libavcodec is held by something else in this process";
    {
        TAVcodecPreload preload;
        preload.Release();
        EXPECT_FALSE(CodecLibraryMapped());
    }
    {
        TAVcodecPreload preload;
        ASSERT_EQ(LoadMediaLibraries(), 0);
        preload.Release();
        preload.Release(); // once more: nothing
    }
    EXPECT_TRUE(IsAVcodecUsable());
    EXPECT_TRUE(Last(QStringLiteral("Extra_x32.lib installation & load succeed (in system folder)"))
                    .details.contains(QStringLiteral("libavcodec:")));
    FreeRessources();
    EXPECT_FALSE(CodecLibraryMapped());
}

// A start with stored settings: the numbered steps, then the shut-down in
// its order, every pointer cleared.
TEST_F(StartupStepsTest, StartStepsAndShutDown)
{
    {
        TInitExe first;
        ASSERT_TRUE(first.InitExe({}));
        RegistrySaveStep1();
        delete gDBLiteDesc;
        gDBLiteDesc = nullptr;
        first.ExitExe();
    }
    InitStepCount = 0;
    QFile::remove(GetWorkingDir() + QStringLiteral("/Logs.zip"));
    TInitExe initExe;
    ASSERT_TRUE(initExe.InitExe({}));
    std::vector<QString> steps;
    for (const QString& d : Descriptions(true))
        if (d.startsWith(QStringLiteral("Begin Step")) || d.startsWith(QStringLiteral("End Step")))
            steps.push_back(d);
    EXPECT_EQ(steps, (std::vector<QString>{"End Step 0", "Begin Step 1", "End Step 1", "Begin Step 2", "End Step 2",
                                           "Begin Step 3", "End Step 3", "Begin Step 4", "End Step 4",
                                           "Begin Step 5", "End Step 5"}));
    std::vector<QString> functions;
    bool present = false;
    for (const startuptest::sEntry& e : Entries(true)) {
        if (e.head.description.startsWith(QStringLiteral("Begin Step")))
            functions.push_back(e.head.function);
        present = present || e.head.description == QLatin1String("Lang_x32.lib already installed");
    }
    EXPECT_EQ(functions, (std::vector<QString>{"RegistryLoadStep1", "PrepareNetServStep1", "InstallLibs",
                                               "PrepareLang", "PrepareDBStep1"}));
    EXPECT_TRUE(present);
    ASSERT_NE(gDBLiteDesc, nullptr);
    EXPECT_EQ(WaitOpened(*gDBLiteDesc), 0);
    ASSERT_NE(gStringsBank, nullptr);
    ASSERT_NE(gHttp, nullptr);
    EXPECT_EQ(gHttp->BaseAddress(), GetWindowsVersionTag());
    // Debian's FFmpeg libraries were loaded: the media reader started.
    EXPECT_TRUE(IsAVcodecUsable());
    EXPECT_EQ(MFStartupState.load(), 1);

    // The main window frees its own objects first.
    delete gDBLiteDesc;
    gDBLiteDesc = nullptr;
    delete gLang;
    gLang = nullptr;
    initExe.ExitExe();
    EXPECT_EQ(MFStartupState.load(), 0);
    EXPECT_EQ(gHttp, nullptr);
    EXPECT_EQ(gStringsBank, nullptr);
    EXPECT_EQ(gLogs, nullptr);
    EXPECT_EQ(gNetworkServers, nullptr);
    // The leak report, made before the logger closed, has no finding (no
    // tracking in this build): a clean shut-down logs no fault.
    const logread::sZipEntry zip = logread::ReadSingleEntryZip(GetWorkingDir() + QStringLiteral("/Logs.zip"));
    ASSERT_TRUE(zip.ok) << zip.error.toStdString();
    const logread::sLogRead read = logread::ReadLog(zip.data, true);
    ASSERT_TRUE(read.ok);
    for (const QString& text : read.entries) {
        const logread::sLogEntry e = logread::ParseEntry(text);
        EXPECT_NE(e.function, QStringLiteral("Dump"));
        EXPECT_NE(e.level, QStringLiteral("Error")) << text.toStdString();
    }
}

} // namespace
