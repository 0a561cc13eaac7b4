#include "StartupTestUtil.h"

#include <cstdlib>

#include <QDir>
#include <QFile>

#include "app/Lang.h"
#include "app/Logs.h"
#include "app/MsgDlg.h"
#include "dblite/DBLiteDesc.h"
#include "decode/AVcodec.h"
#include "decode/MMF.h"
#include "lib/LibClassStringsBank.h"
#include "startup/Http.h"
#include "common/LogCapture.h"
#include "common/UserFolders.h"
#include "lib/LibSpec.h"
#include "platform/Registry.h"
#include "lib/LibGenFileSystem.h"
#include "startup/InitExe.h"

namespace startuptest {

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

// An install folder holding the build's three data packs, and nothing else
// (the first log entry lists every file of the install folder).
QString InstallFolder()
{
    static QTemporaryDir* folder = [] {
        auto* dir = new QTemporaryDir();
        for (const char* pack : {"Lang_x32.lib", "Misc1.lib", "Themes.lib"})
            QFile::copy(QStringLiteral(QUENLOWE_PACKS_DIR "/") + QLatin1String(pack),
                        dir->filePath(QLatin1String(pack)));
        std::atexit([] { delete folder; });
        return dir;
    }();
    return folder->path();
}

} // namespace

void TStartupTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    TRegistry::SetStoreFile(StoreFile());
    SetStartFileFolder(dir.path());
    SetInstallFolder(InstallFolder());
    DeleteDirTree(GetWorkingDir(), false);
    InitStepCount = 0;
    gLogs = new TLogs(3, false, LogFolder());
}

void TStartupTest::TearDown()
{
    // What a start-up made and the main window would free.
    SetDBOpenFunction({});
    delete gDBLiteDesc; // waits for its opening threads
    gDBLiteDesc = nullptr;
    delete gLang;
    gLang = nullptr;
    delete gHttp;
    gHttp = nullptr;
    delete gStringsBank;
    gStringsBank = nullptr;
    MFShutdownOnce();
    FreeRessources();
    delete gLogs;
    gLogs = nullptr;
    TRegistry::SetStoreFile(QString());
    SetStartFileFolder(QString());
    SetInstallFolder(QString());
    DeleteDirTree(GetWorkingDir(), false);
}

void TStartupRunTest::SetUp()
{
    TStartupTest::SetUp();
    SetMsgDlgHandler([this](const QString& text, int kind, int, int, QObject*) {
        messages.push_back({text, kind});
        return mrOk;
    });
    const QString run = dir.path() + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(run));
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    runtime = std::make_unique<TScopedEnv>("XDG_RUNTIME_DIR", QFile::encodeName(run));
}

void TStartupRunTest::TearDown()
{
    SetMsgDlgHandler({});
    runtime.reset();
    TStartupTest::TearDown();
}

std::vector<sEntry> TStartupTest::Entries(bool scrambled) const
{
    std::vector<sEntry> entries;
    const QString logFile = gLogs ? gLogs->LogFileName() : LogFolder() + QStringLiteral("/Logs.dat");
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const logread::sLogRead read = logread::ReadLog(file.readAll(), scrambled);
    // Database threads may still be writing an entry after the start-up
    // steps: only a record cut at the end is theirs.
    EXPECT_TRUE(read.ok || read.cut) << read.error.toStdString();
    for (const QString& text : read.entries)
        entries.push_back({logread::ParseEntry(text), testutil::DumpOf(text)});
    return entries;
}

std::vector<QString> TStartupTest::Descriptions(bool scrambled) const
{
    std::vector<QString> list;
    for (const sEntry& e : Entries(scrambled))
        if (e.head.file == QLatin1String("InitExe"))
            list.push_back(e.head.description);
    return list;
}

} // namespace startuptest
