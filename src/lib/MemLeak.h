#pragma once

// The memory-leak tracker. Leak tracking is not built into this program: the
// report is a fixed text that says so, still produced where a leak report is
// wanted (after the last search has closed, and at shut-down). Only a report
// with a finding is logged; with tracking off there is none, so a clean run
// logs no leak entry.
//
// Thread-safety: Dump may be called from any thread.

#include <mutex>

#include <QString>

class TMemLeak
{
public:
    // result := the report; with log and a logger present, a report with a
    // finding is logged as an Error entry.
    void Dump(QString& result, bool log);

private:
    std::recursive_mutex lock_;
};

// The program's one tracker.
extern TMemLeak gMemLeak;
