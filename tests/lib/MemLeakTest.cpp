#include "lib/MemLeak.h"

#include <gtest/gtest.h>

#include "common/LogCapture.h"

namespace {

const QString kUnit = QStringLiteral("MemLeak.cpp");

// Tracking is off: the report says so and, having no finding, logs nothing,
// with or without the log flag.
TEST(MemLeak, AReportWithoutAFindingLogsNothing)
{
    testutil::TLogCapture log;
    QString result;
    gMemLeak.Dump(result, true);
    EXPECT_EQ(result, QStringLiteral("Memory Leak OFF"));
    gMemLeak.Dump(result, false);
    EXPECT_EQ(result, QStringLiteral("Memory Leak OFF"));
    EXPECT_TRUE(log.EntriesOf(kUnit).empty());
}

TEST(MemLeak, WithoutALoggerTheReportIsTheSame)
{
    QString result = QStringLiteral("old");
    gMemLeak.Dump(result, true);
    EXPECT_EQ(result, QStringLiteral("Memory Leak OFF"));
}

} // namespace
