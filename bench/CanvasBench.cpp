// Fitting texts into grid cells: 1,000 texts of 20 to 200 characters into
// widths of 80 to 300 pixels, keeping the start or the end, beside Qt's own
// QFontMetrics::elidedText on the same texts and widths.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include "BenchApplication.h"
#include "lib/LibGenCanvas.h"

namespace {

struct sFitCase
{
    QString text;
    int width;
};

const std::vector<sFitCase>& FitCases()
{
    static const std::vector<sFitCase> cases = [] {
        std::vector<sFitCase> made;
        made.reserve(1000);
        std::uint32_t state = 12345;
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        for (int i = 0; i < 1000; ++i) {
            const int length = 20 + static_cast<int>(next() % 181);
            QString text;
            text.reserve(length);
            for (int c = 0; c < length; ++c) {
                const std::uint32_t r = next() % 40;
                text.append(r < 26 ? QChar(u'a' + r) : (r < 32 ? QChar(u' ') : QChar(u'A' + r)));
            }
            made.push_back({text, 80 + static_cast<int>(next() % 221)});
        }
        return made;
    }();
    return cases;
}

QFont CellFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    return font;
}

void BM_EllipsizeText(benchmark::State& state)
{
    EnsureApplication();
    const QFontMetrics metrics(CellFont());
    const bool keepStart = state.range(0) != 0;
    const auto& cases = FitCases();
    for (auto _ : state)
        for (const sFitCase& c : cases)
            benchmark::DoNotOptimize(EllipsizeText(metrics, c.width, c.text, keepStart));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cases.size()));
}
BENCHMARK(BM_EllipsizeText)->Arg(1)->Arg(0)->ArgName("keepStart")->Unit(benchmark::kMillisecond);

void BM_QtElidedText(benchmark::State& state)
{
    EnsureApplication();
    const QFontMetrics metrics(CellFont());
    const Qt::TextElideMode mode = state.range(0) != 0 ? Qt::ElideRight : Qt::ElideLeft;
    const auto& cases = FitCases();
    for (auto _ : state)
        for (const sFitCase& c : cases)
            benchmark::DoNotOptimize(metrics.elidedText(c.text, mode, c.width));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cases.size()));
}
BENCHMARK(BM_QtElidedText)->Arg(1)->Arg(0)->ArgName("keepStart")->Unit(benchmark::kMillisecond);

} // namespace
