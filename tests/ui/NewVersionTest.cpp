// The new-version dialog as a user meets it: its design, the version as the
// service wrote it, its two links opening through a recording opener (only
// web addresses), and the ways it closes.

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "app/Lang.h"
#include "common/EventWait.h"
#include "common/LogCapture.h"
#include "common/MsgBoxThemeScope.h"
#include "common/OwnTexts.h"
#include "common/RecordingOpener.h"
#include "lib/LibSpec.h"
#include "platform/Font.h"
#include "themes/ThemeValues.h"
#include "ui/NewVersion.h"

namespace {

const sNewVersionLinks kLinks{QStringLiteral("https://download.test/quenlowe"),
                              QStringLiteral("http://download.test/notes?v=4.030&lang=en")};

// A point inside the link "Download" at the end of the download sentence.
QPoint DownloadLinkPoint(const TfNewVersion& dialog)
{
    const QFontMetrics metrics(dialog.llURL->font());
    const QString sentence = GetLangText(11954);
    const QString before = sentence.left(sentence.indexOf(QStringLiteral("%0%")));
    return {metrics.horizontalAdvance(before) + metrics.horizontalAdvance(QStringLiteral("Do")), metrics.height() / 2};
}

class NewVersionTest : public ::testing::Test
{
protected:
    void SetUp() override { previous = SetShellOpener(&opener); }
    void TearDown() override { SetShellOpener(previous); }

    testutil::TOwnTexts texts;
    testutil::TRecordingOpener opener;
    TShellOpener* previous = nullptr;
};

TEST_F(NewVersionTest, TheDialogAsDesigned)
{
    testutil::TMsgBoxThemeScope scope;
    gTheme.ColorMsgBoxTopBack = 0x0000C0;    // red (B G R)
    gTheme.ColorMsgBoxBottomBack = 0xC00000; // blue
    gTheme.DefaultFont = ParseThemeFont(QStringLiteral("(Tahoma, 10, 0x00, 0x000000)"));
    TfNewVersion dialog(nullptr, QStringLiteral("4.030"), kLinks);
    dialog.show();

    EXPECT_EQ(dialog.objectName(), QStringLiteral("fNewVersion"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("New version of Quenlowe"));
    EXPECT_EQ(dialog.size(), QSize(558, 265));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.pTop->geometry(), QRect(0, 0, 558, 193));
    EXPECT_EQ(dialog.imLogo->geometry(), QRect(9, 9, 96, 96));
    EXPECT_EQ(dialog.lNewVersion->geometry(), QRect(240, 51, 178, 54));
    EXPECT_TRUE(dialog.lNewVersion->wordWrap());
    EXPECT_TRUE(dialog.lNewVersion->alignment().testFlag(Qt::AlignHCenter));
    EXPECT_EQ(dialog.imNewVersion->geometry(), QRect(432, 43, 100, 100));
    EXPECT_EQ(dialog.llURL->geometry(), QRect(16, 130, 546, 34));
    EXPECT_EQ(dialog.llReleaseNote->pos(), QPoint(16, 168));
    EXPECT_EQ(dialog.bOk->geometry(), QRect(240, 216, 97, 33));
    EXPECT_TRUE(dialog.bOk->isDefault());
    EXPECT_EQ(dialog.bOk->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.focusWidget(), dialog.bOk);
    EXPECT_EQ(dialog.lNewVersion->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(dialog.lNewVersion->font().pointSize(), 10);

    EXPECT_EQ(dialog.lNewVersion->text(), QStringLiteral("A new version of Quenlowe (4.030) is available."));
    EXPECT_EQ(dialog.llURL->text(), QStringLiteral("You can download by going to page "
                                                   "<a href=\"https://download.test/quenlowe\">Download</a>."));
    EXPECT_EQ(dialog.llReleaseNote->text(),
              QStringLiteral("<a href=\"http://download.test/notes?v=4.030&amp;lang=en\">Release Note</a>"));
    // The whole message fits its label, the release note's link its own.
    EXPECT_LE(dialog.lNewVersion->heightForWidth(dialog.lNewVersion->width()), dialog.lNewVersion->height());
    EXPECT_GE(dialog.llReleaseNote->width(), QFontMetrics(dialog.llReleaseNote->font()).horizontalAdvance(
                                                 QStringLiteral("Release Note")));

    // The logo at the logo index of the dialog's own list, and the picture.
    ASSERT_EQ(dialog.ilIcones96x96.Count(), 5);
    EXPECT_EQ(dialog.ilIcones96x96.Width(), 96);
    EXPECT_EQ(dialog.imLogo->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              dialog.ilIcones96x96.Image(GetLogoIndex()));
    EXPECT_EQ(dialog.imNewVersion->pixmap().size(), QSize(100, 100));

    const QImage shot = dialog.grab().toImage();
    const QString outputs = QStringLiteral(QUENLOWE_BUILD_DIR) + QStringLiteral("/test-outputs");
    QDir().mkpath(outputs);
    shot.save(outputs + QStringLiteral("/new-version-dialog.png"));
    EXPECT_EQ(shot.size(), QSize(558, 265));
    EXPECT_EQ(shot.pixelColor(200, 185), ColorToQColor(0x0000C0)); // the panel, between the links and the button
    EXPECT_EQ(shot.pixelColor(5, 250), ColorToQColor(0xC00000));   // the form, left of the button
    // The logo and the picture are drawn, not left empty.
    EXPECT_NE(shot.pixelColor(9 + 60, 9 + 60), ColorToQColor(0x0000C0));
    EXPECT_NE(shot.pixelColor(432 + 50, 43 + 50), ColorToQColor(0x0000C0));
}

TEST_F(NewVersionTest, TheVersionIsShownExactlyAsPassed)
{
    for (const char* version : {"4.030", "12.1", "5", "<b>9.9</b>", "4.030 beta & co", ""}) {
        SCOPED_TRACE(version);
        TfNewVersion dialog(nullptr, QString::fromUtf8(version), kLinks);
        EXPECT_EQ(dialog.lNewVersion->text(),
                  QStringLiteral("A new version of Quenlowe (%1) is available.").arg(QString::fromUtf8(version)));
        EXPECT_EQ(dialog.lNewVersion->textFormat(), Qt::PlainText);
    }
}

// Each link opens its own address through the opener and the dialog stays;
// an address that is not a web address, or none, is logged and left.
TEST_F(NewVersionTest, ALinkOpensItsWebAddressAndTheDialogStays)
{
    struct sCase
    {
        const char* download;
        const char* releaseNote;
        bool opens;
    };
    const sCase cases[] = {
        {"https://download.test/quenlowe", "https://download.test/notes", true},
        {"HTTP://download.test/quenlowe", "http://download.test/notes", true},
        {"file:///etc/passwd", "javascript:alert(1)", false},
        {"/presentation.html", "mailto:someone@download.test", false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.download);
        opener.addresses.clear();
        testutil::TLogCapture log;
        TfNewVersion dialog(nullptr, QStringLiteral("4.030"),
                            {QString::fromLatin1(c.download), QString::fromLatin1(c.releaseNote)});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

        QTest::mouseClick(dialog.llURL, Qt::LeftButton, {}, DownloadLinkPoint(dialog));
        QTest::mouseClick(dialog.llReleaseNote, Qt::LeftButton, {}, QPoint(4, dialog.llReleaseNote->height() / 2));

        EXPECT_TRUE(dialog.isVisible());
        if (c.opens) {
            EXPECT_EQ(opener.addresses,
                      (QStringList{QString::fromLatin1(c.download), QString::fromLatin1(c.releaseNote)}));
            EXPECT_TRUE(log.EntriesOf(QStringLiteral("NewVersion")).empty());
        } else {
            EXPECT_TRUE(opener.addresses.isEmpty());
            const auto entries = log.EntriesOf(QStringLiteral("NewVersion"));
            ASSERT_EQ(entries.size(), 2u);
            EXPECT_EQ(entries[0].first.description, QStringLiteral("Link not opened"));
            EXPECT_EQ(entries[0].first.level, QStringLiteral("Warning"));
            EXPECT_EQ(testutil::DumpOf(entries[1].second), QString::fromLatin1(c.releaseNote));
        }
    }
    {
        // Links without an address: a click opens nothing, and the handler
        // given none logs it.
        opener.addresses.clear();
        testutil::TLogCapture log;
        TfNewVersion dialog(nullptr, QStringLiteral("4.030"), {QString(), QString()});
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.llURL, Qt::LeftButton, {}, DownloadLinkPoint(dialog));
        QTest::mouseClick(dialog.llReleaseNote, Qt::LeftButton, {}, QPoint(4, dialog.llReleaseNote->height() / 2));
        dialog.llURLLinkClick(QString());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(opener.addresses.isEmpty());
        const auto entries = log.EntriesOf(QStringLiteral("NewVersion"));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].first.description, QStringLiteral("Link not opened"));
        EXPECT_EQ(testutil::DumpOf(entries[0].second), QStringLiteral("No address"));
    }
    // An opener that finds no browser changes nothing either.
    opener.succeed = false;
    opener.addresses.clear();
    TfNewVersion dialog(nullptr, QStringLiteral("4.030"), kLinks);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.llReleaseNote, Qt::LeftButton, {}, QPoint(4, dialog.llReleaseNote->height() / 2));
    EXPECT_EQ(opener.addresses, QStringList{kLinks.releaseNote});
    EXPECT_TRUE(dialog.isVisible());
}

// OK, Enter and the title bar's close button end the modal dialog and the
// caller goes on; Escape does not.
TEST_F(NewVersionTest, OkEnterAndTheCloseButtonEndItEscapeDoesNot)
{
    struct sCase
    {
        const char* name;
        std::function<void(TfNewVersion&)> act;
    };
    const sCase cases[] = {
        {"OK", [](TfNewVersion& d) { QTest::mouseClick(d.bOk, Qt::LeftButton); }},
        {"Enter", [](TfNewVersion& d) { QTest::keyClick(&d, Qt::Key_Return); }},
        {"close button", [](TfNewVersion& d) { d.close(); }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool escapeKept = false;
        bool acted = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<TfNewVersion*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible())
                return;
            poll.stop();
            QTest::keyClick(dialog, Qt::Key_Escape);
            escapeKept = dialog->isVisible();
            acted = true;
            c.act(*dialog);
        });
        poll.start();
        ShowNewVersion(QStringLiteral("4.030"), kLinks);
        // Back here: the dialog is gone.
        EXPECT_TRUE(acted);
        EXPECT_TRUE(escapeKept);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_NE(w->objectName(), QStringLiteral("fNewVersion"));
    }
}

} // namespace
