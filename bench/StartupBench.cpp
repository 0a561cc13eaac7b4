// The start-up's settings and the crash bookkeeping on their busy paths: the
// file identification asks for every file whether it is listed, the
// comparison workers record each file around its analysis, and the settings
// are read at every start and written at every end, the window's option
// keys and the start-up profile with them.

#include <benchmark/benchmark.h>

#include <memory>

#include <QTemporaryDir>

#include "lib/LibSpec.h"
#include "platform/Registry.h"
#include "scan/OptionTable.h"
#include "scan/StoredOptions.h"
#include "startup/CrashFiles.h"
#include "startup/InitExe.h"
#include "startup/Settings.h"

namespace {

class TStoreFixture
{
public:
    TStoreFixture() { TRegistry::SetStoreFile(dir.path() + QStringLiteral("/Registry.db")); }
    ~TStoreFixture() { TRegistry::SetStoreFile(dir.path() + QStringLiteral("/unused.db")); }

private:
    QTemporaryDir dir;
};

void BM_IsListed(benchmark::State& state)
{
    TStoreFixture fixture;
    TCrashFiles crash;
    for (int i = 0; i < 10000; ++i)
        crash.AddCrashFile(QStringLiteral("/home/ann/Videos/2021/clip%1.mp4").arg(i));
    int i = 0;
    for (auto _ : state) // half of them listed
        benchmark::DoNotOptimize(crash.IsListed(QStringLiteral("/home/ann/Videos/2021/clip%1.mp4").arg(i++ % 20000)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IsListed);

void BM_ProcessingFileAroundAnalysis(benchmark::State& state)
{
    TStoreFixture fixture;
    TCrashFiles crash;
    int i = 0;
    for (auto _ : state) {
        const QString path = QStringLiteral("/home/ann/Videos/2021/clip%1.mp4").arg(i++);
        crash.AddProcessingFile(path, true);
        crash.RemoveProcessingFile(path, true);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProcessingFileAroundAnalysis);

void BM_LoadSettings(benchmark::State& state)
{
    TStoreFixture fixture;
    RegistryLoadStep1(); // first start: defaults saved
    for (auto _ : state)
        RegistryLoadStep1();
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMillisecond);

void BM_SaveSettings(benchmark::State& state)
{
    TStoreFixture fixture;
    RegistryLoadStep1();
    for (auto _ : state)
        RegistrySaveStep1();
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMillisecond);

// The settings pages' two keys and "Profile 0" as the window writes them.
void WriteStoredOptionsAndProfile(const sSearchOptions& defaults)
{
    TRegistry reg(KEY_ALL_ACCESS);
    const auto write = [&reg, &defaults](const sOptionRow& row) {
        const sOptionValue v = OptionValue(row, defaults);
        if (v.isText)
            reg.WriteString(QLatin1String(row.name), v.text);
        else
            reg.WriteInteger(QLatin1String(row.name), v.number);
    };
    for (const char* key : {"Controls", "ParamsExpert"}) {
        reg.OpenKey(QLatin1Char('\\') + GetRegistryKeyPath() + QLatin1Char('\\') + QLatin1String(key), true);
        for (const sOptionRow* row :
             StoreRows(qstrcmp(key, "Controls") == 0 ? eOptionStore::Controls : eOptionStore::ParamsExpert))
            write(*row);
        reg.CloseKey();
    }
    reg.OpenKey(ProfilesKeyPath() + QStringLiteral("\\Profile 0"), true);
    for (const sOptionRow* row : ProfileRows())
        write(*row);
    reg.WriteInteger(QLatin1String(kProfileLoadDirs), 0);
}

// The same, read as a start reads them: every value by its name.
void BM_LoadStoredOptionsAndProfile(benchmark::State& state)
{
    TStoreFixture fixture;
    const sSearchOptions defaults = DefaultSearchOptions();
    WriteStoredOptionsAndProfile(defaults);
    for (auto _ : state) {
        sSearchOptions options = defaults;
        benchmark::DoNotOptimize(ReadSettingsSearchOptions(options));
        benchmark::DoNotOptimize(LoadProfileSearchOptions(QStringLiteral("Profile 0"), options));
    }
}
BENCHMARK(BM_LoadStoredOptionsAndProfile)->Unit(benchmark::kMicrosecond);

// The same store opened only to be read, as the headless driver opens it:
// its file and journal read together and opened in memory. Argument 0: the
// store closed (its journal moved into the file); 1: a writer holds it open,
// its commits in the journal.
void BM_OpenStoreReadOnly(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/Registry.db");
    TRegistry::SetStoreFile(file);
    WriteStoredOptionsAndProfile(DefaultSearchOptions());
    // A key object keeps the store it was made with open.
    std::unique_ptr<TRegistry> writer;
    if (state.range(0) == 1) {
        writer = std::make_unique<TRegistry>(KEY_ALL_ACCESS);
        writer->OpenKey(ProfilesKeyPath() + QStringLiteral("\\Profile 0"), false);
        writer->WriteInteger(QLatin1String(kProfileLoadDirs), 1);
    }
    TRegistry::SetStoreFile(dir.path() + QStringLiteral("/unused.db"));
    for (auto _ : state) {
        TRegistry::SetStoreFile(file, eStoreAccess::ReadOnly);
        if (!TRegistry::StoreOpens() || TRegistry::StoreStartedOver())
            state.SkipWithError("the store did not open whole");
    }
    TRegistry::SetStoreFile(dir.path() + QStringLiteral("/unused.db"));
}
BENCHMARK(BM_OpenStoreReadOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
