// Loading the theme "VRX Blue" (its Theme.ini, every image and 60 scrambled
// progress frames) beside the floor: reading and decoding the same image
// files with QImage alone, the frames unscrambled in memory as well.

#include <vector>

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QFile>
#include <QImage>

#include "themes/ThemeFonts.h"
#include "themes/ThemeKey.h"
#include "themes/Themes.h"

#ifdef QUENLOWE_BUILD_THEMES_DIR

namespace {

const QString kThemes = QStringLiteral(QUENLOWE_BUILD_THEMES_DIR);

void BM_LoadThemeVrxBlue(benchmark::State& state)
{
    TTheme theme;
    TThemeFonts manager(kThemes, theme);
    for (auto _ : state) {
        manager.LoadTheme(QStringLiteral("VRX Blue"));
        benchmark::DoNotOptimize(theme.ilProgressCell.Count());
    }
    if (theme.ilProgressCell.Count() != 60)
        state.SkipWithError("the theme's 60 frames did not load");
}
BENCHMARK(BM_LoadThemeVrxBlue)->Unit(benchmark::kMillisecond);

void BM_DecodeThemeImagesFloor(benchmark::State& state)
{
    std::vector<QString> files;
    QDirIterator it(kThemes + QStringLiteral("/VRX Blue"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QLatin1String(".ini")))
            files.push_back(path);
    }
    const QByteArray key = GetThemePictureKey();
    for (auto _ : state) {
        for (const QString& path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QByteArray bytes = file.readAll();
            if (path.endsWith(QLatin1String(".pngx"))) {
                for (qsizetype i = 0; i < bytes.size(); ++i)
                    bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
            }
            QImage image;
            image.loadFromData(bytes);
            benchmark::DoNotOptimize(image.width());
        }
    }
    state.counters["files"] = double(files.size());
}
BENCHMARK(BM_DecodeThemeImagesFloor)->Unit(benchmark::kMillisecond);

} // namespace

#endif
