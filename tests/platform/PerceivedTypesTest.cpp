// Perceived types from the shared MIME database.

#include <gtest/gtest.h>

#include <QString>

#include "platform/PerceivedTypes.h"

namespace {

TEST(PerceivedTypes, WordOfAMimeType)
{
    struct sCase
    {
        const char* Mime;
        const char* Word;
    };
    const sCase cases[] = {
        {"image/png", "image"},
        {"image/svg+xml", "image"},
        {"video/mp2t", "video"},
        {"audio/flac", "audio"},
        {"text/plain", "text"},
        {"text/vnd.trolltech.linguist", "text"},
        {"application/pdf", "document"},
        {"application/rtf", "document"},
        {"application/msword", "document"},
        {"application/msword-template", "document"},
        {"application/vnd.ms-excel", "document"},
        {"application/vnd.ms-excel.sheet.binary.macroenabled.12", "document"},
        {"application/vnd.ms-powerpoint", "document"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "document"},
        {"application/vnd.oasis.opendocument.text", "document"},
        {"application/pdfx", ""}, // a longer name is another type
        {"application/zip", ""},
        {"application/octet-stream", ""},
        {"imagex/png", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mime);
        EXPECT_EQ(PerceivedTypeOfMimeType(QLatin1String(c.Mime)), QLatin1String(c.Word));
    }
}

TEST(PerceivedTypes, MimeDatabaseListsEachExtensionOnceInOrder)
{
    const std::vector<sPerceivedType> types = TMimePerceivedTypes().PerceivedTypes();
    if (types.empty())
        GTEST_SKIP() << "no MIME database on this machine";
    QString previous;
    QString png, mp3, txt, pdf, docx, zip;
    bool sawZip = false;
    for (const auto& t : types) {
        SCOPED_TRACE(t.Extension.toStdString());
        ASSERT_GE(t.Extension.size(), 2);
        EXPECT_TRUE(t.Extension.startsWith(u'.'));
        EXPECT_EQ(t.Extension.indexOf(u'.', 1), -1); // single extensions only
        EXPECT_EQ(t.Extension, t.Extension.toLower());
        EXPECT_LT(previous, t.Extension);
        previous = t.Extension;
        if (t.Extension == QLatin1String(".png"))
            png = t.Type;
        else if (t.Extension == QLatin1String(".mp3"))
            mp3 = t.Type;
        else if (t.Extension == QLatin1String(".txt"))
            txt = t.Type;
        else if (t.Extension == QLatin1String(".pdf"))
            pdf = t.Type;
        else if (t.Extension == QLatin1String(".docx"))
            docx = t.Type;
        else if (t.Extension == QLatin1String(".zip")) {
            zip = t.Type;
            sawZip = true;
        }
    }
    EXPECT_EQ(png, QStringLiteral("image"));
    EXPECT_EQ(mp3, QStringLiteral("audio"));
    EXPECT_EQ(txt, QStringLiteral("text"));
    EXPECT_EQ(pdf, QStringLiteral("document"));
    EXPECT_EQ(docx, QStringLiteral("document"));
    EXPECT_TRUE(sawZip);
    EXPECT_TRUE(zip.isEmpty()); // known, but of none of the five kinds
}

} // namespace
