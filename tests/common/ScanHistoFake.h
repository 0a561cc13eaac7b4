#pragma once

// A chart of a result page's statistics tab that records what the page asks
// of it.

#include <cstdint>
#include <vector>

#include <QString>

#include "results/ScanHisto.h"

namespace scantest {

class FakeScanHisto : public IScanHisto
{
public:
    struct sRefresh
    {
        std::int32_t maxBars;
        bool restBar;
        bool byVolume;
        bool operator==(const sRefresh&) const = default;
    };

    void Refresh(std::int32_t maxBars, bool restBar, bool byVolume) override
    {
        refreshes.push_back({maxBars, restBar, byVolume});
    }
    void ApplyColours() override { ++colourApplications; }
    void AsText(QString& text) const override { text += tally; }

    std::vector<sRefresh> refreshes;
    int colourApplications = 0;
    // What AsText appends.
    QString tally;
};

} // namespace scantest
