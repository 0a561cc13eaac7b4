#include "lib/MemLeak.h"

#include <gtest/gtest.h>

#include "common/LogCapture.h"

namespace {

const QString kUnit = QStringLiteral("MemLeak.cpp");

TEST(MemLeak, EachDumpWithLogAddsOneErrorEntry)
{
    testutil::TLogCapture log;
    QString result;
    gMemLeak.Dump(result, true);
    EXPECT_EQ(result, QStringLiteral("Memory Leak OFF"));
    gMemLeak.Dump(result, true);
    gMemLeak.Dump(result, false);
    const auto entries = log.EntriesOf(kUnit);
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& [entry, text] : entries) {
        EXPECT_EQ(entry.level, QStringLiteral("Error"));
        EXPECT_EQ(entry.function, QStringLiteral("Dump"));
        EXPECT_EQ(entry.description, QStringLiteral("MEMORY LEAK: result:"));
        EXPECT_TRUE(text.contains(QStringLiteral("Memory Leak OFF"))) << text.toStdString();
    }
}

TEST(MemLeak, WithoutALoggerTheReportIsTheSame)
{
    QString result = QStringLiteral("old");
    gMemLeak.Dump(result, true);
    EXPECT_EQ(result, QStringLiteral("Memory Leak OFF"));
}

} // namespace
