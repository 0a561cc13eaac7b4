// The page's two chart tabs (results/ScanPageHisto): made with the page,
// the second counted again on the page's call, coloured with the theme;
// tests hand in charts of their own.

#include <QScrollArea>
#include <QTabWidget>

#include "results/ScanHisto.h"
#include "results/ScanPage.h"
#include "results/ScanPageHisto.h"

void TScanPage::MakeHistoTabs()
{
    TScanHistoFactory factory = [this](QScrollArea& box, std::int32_t mode) -> std::unique_ptr<IScanHisto> {
        return std::make_unique<TScanHisto>(&scan_, dgScan, &box, mode, &templates_);
    };
    for (std::int32_t mode = 1; mode <= 2; ++mode)
        HistoTabs[std::size_t(mode - 1)] = std::make_unique<TStatsHistoTab>(
            *pcStats, pcStats->indexOf(tsStatsFolders), templates_, mode, factory);
}

void TScanPage::RefreshHisto()
{
    if (HistoTabs[1])
        HistoTabs[1]->Refresh();
}

void TScanPage::ApplyHistoColours()
{
    for (const auto& tab : HistoTabs)
        if (tab)
            tab->ApplyColours();
}

void TScanPage::SetHistoFactory(const TScanHistoFactory& factory)
{
    for (const auto& tab : HistoTabs)
        if (tab)
            tab->MakeHisto = factory;
}
