#include "platform/ExceptionEx.h"

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/LogLevels.h"

TEST(ExceptionEx, CarriesEveryFieldAndCopiesIndependently)
{
    auto original = std::make_unique<ExceptionEx>(QStringLiteral("Logs.cpp"), 42, QStringLiteral("TLogs"),
                                                  QStringLiteral("Cannot create log"), eLogLevel::Error,
                                                  QStringLiteral("/tmp/x"), 5);
    ExceptionEx copy(*original);
    original.reset();
    EXPECT_EQ(copy.SourceFile, "Logs.cpp");
    EXPECT_EQ(copy.Line, 42);
    EXPECT_EQ(copy.Function, "TLogs");
    EXPECT_EQ(copy.Message, "Cannot create log");
    EXPECT_EQ(copy.Level, eLogLevel::Error);
    EXPECT_EQ(copy.Details, "/tmp/x");
    EXPECT_EQ(copy.Code, 5);
}

TEST(ExceptionEx, WrapsAPlatformException)
{
    try {
        throw std::runtime_error("disk on fire");
    } catch (const std::exception& e) {
        const ExceptionEx ex = ExceptionEx::FromException(QStringLiteral("Main.cpp"), 7, QStringLiteral("Start"), e,
                                                          eLogLevel::Warning, QString(), -1);
        EXPECT_EQ(ex.Message, "disk on fire");
        EXPECT_EQ(ex.Code, -1);
        EXPECT_EQ(ex.Level, eLogLevel::Warning);
    }
    const ExceptionEx empty = ExceptionEx::FromException(QStringLiteral("a.cpp"), 1, QStringLiteral("f"),
                                                         std::runtime_error(""), eLogLevel::Info, QString(), -1);
    EXPECT_TRUE(empty.Message.isEmpty());
}
