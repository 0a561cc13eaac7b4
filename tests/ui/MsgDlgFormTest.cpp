#include "ui/MsgDlgForm.h"

#include <functional>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app/Lang.h"
#include "common/OwnTexts.h"
#include "app/MsgDlg.h"
#include "common/MsgBoxThemeScope.h"
#include "platform/Font.h"
#include "themes/Themes.h"

namespace {

const QString kShort = QStringLiteral("Short.");
const QString kLong = QString(QStringLiteral("A message of many words that wraps over several lines. ")).repeated(8);

// Runs the dialog modally; action acts on it once it is shown.
int ExecWith(TfMsgDlg& dialog, std::function<void(TfMsgDlg&)> action)
{
    QTimer::singleShot(0, &dialog, [&dialog, action] { action(dialog); });
    return dialog.exec();
}

void Key(QWidget& widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
}

std::vector<QPushButton*> Visible(const TfMsgDlg& d)
{
    std::vector<QPushButton*> shown;
    for (QPushButton* b : {d.bOk, d.bYes, d.bNo, d.bCancel, d.bRetry, d.bIgnore})
        if (b->isVisibleTo(&d))
            shown.push_back(b);
    std::sort(shown.begin(), shown.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    return shown;
}

using testutil::TOwnTexts;

using TThemeScope = testutil::TMsgBoxThemeScope;

} // namespace

TEST(MsgDlgForm, KindsTitlesAndCaptions)
{
    struct sCase
    {
        int kind;
        const char* fallbackTitle;
        const char* title;
        std::vector<const char*> buttons;
    };
    const sCase cases[] = {
        {0, "Warning", "Warning", {"bOk"}},
        {1, "Error", "Error", {"bOk"}},
        {2, "Information", "Information", {"bOk"}},
        {3, "Confirmation", "Question", {"bYes", "bNo"}},
    };
    for (const sCase& c : cases) {
        {
            TfMsgDlg fallback(nullptr, kShort, c.kind, -1, -1, nullptr); // no language manager
            EXPECT_EQ(fallback.windowTitle(), QString::fromLatin1(c.fallbackTitle));
            EXPECT_EQ(fallback.bOk->text(), QStringLiteral("Ok"));
            EXPECT_EQ(fallback.bIgnore->text(), QStringLiteral("Ignore"));
            EXPECT_FALSE(fallback.iIcon->pixmap().isNull());
        }
        TOwnTexts texts;
        TfMsgDlg d(nullptr, kShort, c.kind, -1, -1, nullptr);
        EXPECT_EQ(d.windowTitle(), QString::fromLatin1(c.title));
        EXPECT_EQ(d.bOk->text(), QStringLiteral("OK"));
        std::vector<QString> names;
        for (QPushButton* b : Visible(d))
            names.push_back(b->objectName());
        std::vector<QString> expected;
        for (const char* n : c.buttons)
            expected.push_back(QString::fromLatin1(n));
        EXPECT_EQ(names, expected) << c.kind;
    }
    // A kind outside 0 to 3: no title, no icon, the set given.
    TfMsgDlg odd(nullptr, kShort, 9, 1, -1, nullptr);
    EXPECT_TRUE(odd.windowTitle().isEmpty());
    EXPECT_TRUE(odd.iIcon->pixmap().isNull());
    EXPECT_EQ(Visible(odd).size(), 2u);
}

TEST(MsgDlgForm, ButtonSetsAndPositions)
{
    struct sCase
    {
        int set;
        std::vector<int> results; // left to right
        std::vector<int> lefts;
        int byDefault;
    };
    // Form width 415, buttons 89 wide; two with a gap of 100, three of 40.
    const sCase cases[] = {
        {0, {mrOk}, {163}, mrOk},
        {1, {mrOk, mrCancel}, {68, 257}, mrOk},
        {2, {mrCancel, mrRetry, mrIgnore}, {34, 163, 292}, mrRetry},
        {3, {mrYes, mrNo, mrCancel}, {34, 163, 292}, mrYes},
        {4, {mrYes, mrNo}, {68, 257}, mrYes},
        {5, {mrRetry, mrCancel}, {68, 257}, mrRetry},
    };
    for (const sCase& c : cases) {
        TfMsgDlg d(nullptr, kShort, 2, c.set, -1, nullptr);
        const std::vector<QPushButton*> shown = Visible(d);
        ASSERT_EQ(shown.size(), c.results.size()) << c.set;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i]->x(), c.lefts[i]) << c.set;
            EXPECT_EQ(shown[i]->isDefault(), c.results[i] == c.byDefault) << c.set;
            // Each button gives its own result.
            TfMsgDlg run(nullptr, kShort, 2, c.set, -1, nullptr);
            QPushButton* twin = Visible(run)[i];
            EXPECT_EQ(ExecWith(run, [twin](TfMsgDlg&) { twin->click(); }), c.results[i]) << c.set;
        }
    }
    TfMsgDlg none(nullptr, kShort, 2, 6, -1, nullptr);
    EXPECT_TRUE(Visible(none).empty());
}

TEST(MsgDlgForm, KeysAndClose)
{
    // Enter presses the default button: Yes of a confirmation.
    TfMsgDlg confirm(nullptr, kShort, 3, -1, -1, nullptr);
    EXPECT_EQ(ExecWith(confirm, [](TfMsgDlg& d) { Key(d, Qt::Key_Return); }), mrYes);
    // Escape does nothing; closing the window gives Cancel.
    TfMsgDlg info(nullptr, kShort, 2, -1, -1, nullptr);
    bool stillShown = false;
    EXPECT_EQ(ExecWith(info,
                       [&stillShown](TfMsgDlg& d) {
                           Key(d, Qt::Key_Escape);
                           stillShown = d.isVisible();
                           d.close();
                       }),
              mrCancel);
    EXPECT_TRUE(stillShown);
}

TEST(MsgDlgForm, RememberedAnswer)
{
    QComboBox combo;
    combo.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    struct sCase
    {
        int tag;
        int index;
        int result;
    };
    // Answered at once, without a dialog (no handler is installed).
    for (const sCase& c : {sCase{0, 2, mrYes}, sCase{0, 1, mrNo}, sCase{1, 1, mrNo}, sCase{2, 1, mrYes},
                           sCase{5, 1, mrNone}}) {
        combo.setProperty("Tag", c.tag);
        combo.setCurrentIndex(c.index);
        EXPECT_EQ(ShowMsgDlg(kShort, 3, -1, -1, &combo), c.result) << c.tag << " " << c.index;
    }

    // Asked: the dialog offers the answers the Tag allows.
    TOwnTexts texts;
    combo.setProperty("Tag", 0);
    combo.setCurrentIndex(0);
    TfMsgDlg d(nullptr, kShort, 3, -1, -1, &combo);
    ASSERT_TRUE(d.cbQuestionAlways->isVisibleTo(&d));
    ASSERT_EQ(d.cbQuestionAlways->count(), 3);
    EXPECT_EQ(d.cbQuestionAlways->itemText(0), QStringLiteral("Always ask"));
    EXPECT_EQ(d.cbQuestionAlways->itemText(1), QStringLiteral("Always answer: No"));
    EXPECT_EQ(d.cbQuestionAlways->itemText(2), QStringLiteral("Always answer: Yes"));
    EXPECT_EQ(d.height(), 136 + 20);
    // Always No: only No can be pressed, and the caller's combo keeps it.
    EXPECT_EQ(ExecWith(d,
                       [](TfMsgDlg& dlg) {
                           dlg.cbQuestionAlways->setCurrentIndex(1);
                           EXPECT_FALSE(dlg.bYes->isEnabled());
                           EXPECT_TRUE(dlg.bNo->isEnabled());
                           dlg.bNo->click();
                       }),
              mrNo);
    EXPECT_EQ(combo.currentIndex(), 1);

    combo.setProperty("Tag", 2);
    combo.setCurrentIndex(0);
    TfMsgDlg onlyYes(nullptr, kShort, 3, -1, -1, &combo);
    EXPECT_EQ(onlyYes.cbQuestionAlways->count(), 2);
    onlyYes.cbQuestionAlways->setCurrentIndex(1);
    EXPECT_TRUE(onlyYes.bYes->isEnabled());
    EXPECT_FALSE(onlyYes.bNo->isEnabled());
    onlyYes.cbQuestionAlways->setCurrentIndex(0);
    EXPECT_TRUE(onlyYes.bNo->isEnabled());
}

TEST(MsgDlgForm, Geometry)
{
    // A short message sits centred on the icon; the design's sizes stay.
    TfMsgDlg small(nullptr, kShort, 2, -1, -1, nullptr);
    const int h = small.lMessage->height();
    ASSERT_LT(h, 48);
    EXPECT_EQ(small.lMessage->y(), (50 - h) / 2 + 13);
    EXPECT_EQ(small.pTop->height(), 78);
    EXPECT_EQ(small.size(), QSize(415, 136));
    EXPECT_EQ(small.bOk->y(), 90);

    // A long one makes the panel and the form taller; the buttons follow.
    TfMsgDlg big(nullptr, kLong, 2, -1, -1, nullptr);
    const int lh = big.lMessage->height();
    ASSERT_GT(lh, 50);
    EXPECT_EQ(big.lMessage->y(), 20);
    EXPECT_EQ(big.pTop->height(), 78 + 20 + lh - 63);
    EXPECT_EQ(big.height(), 58 + big.pTop->height());
    EXPECT_EQ(big.bOk->y(), 12 + big.pTop->height());
    EXPECT_EQ(big.width(), 415);

    // A word wider than the text's place widens the form; a width given is kept.
    TfMsgDlg wide(nullptr, QString(120, QLatin1Char('W')), 2, -1, -1, nullptr);
    EXPECT_GT(wide.width(), 415);
    EXPECT_EQ(wide.lMessage->width(), wide.width() - 120);
    TfMsgDlg given(nullptr, kShort, 2, -1, 600, nullptr);
    EXPECT_EQ(given.width(), 600);
    EXPECT_EQ(given.bOk->x(), (600 - 89) / 2);
}

TEST(MsgDlgForm, ThemeColoursAndFont)
{
    TThemeScope scope;
    gTheme.DefaultFont = TThemeFont();
    gTheme.ColorMsgBoxTopBack = 0x0000C0;    // red (the colour's bytes are B G R)
    gTheme.ColorMsgBoxBottomBack = 0xC00000; // blue
    gTheme.ColorMsgBoxTopFont = 0x00FF00;
    {
        TfMsgDlg d(nullptr, kShort, 2, -1, -1, nullptr);
        const QImage shot = d.grab().toImage();
        EXPECT_EQ(shot.pixelColor(5, 70), ColorToQColor(0x0000C0)); // the panel, under the icon
        EXPECT_EQ(shot.pixelColor(5, 100), ColorToQColor(0xC00000)); // the form, left of the button
        EXPECT_EQ(d.pTop->palette().color(QPalette::WindowText), ColorToQColor(0x00FF00));
        // DefaultFont without a name: Arial 9.
        EXPECT_EQ(d.lMessage->font().family(), QStringLiteral("Arial"));
        EXPECT_EQ(d.lMessage->font().pointSize(), 9);
    }
    // Equal colours: the system's.
    gTheme.ColorMsgBoxBottomBack = gTheme.ColorMsgBoxTopBack;
    gTheme.DefaultFont.Name = QStringLiteral("Tahoma");
    gTheme.DefaultFont.Size = 12;
    TfMsgDlg d(nullptr, kShort, 2, -1, -1, nullptr);
    const QImage shot = d.grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 70), QPalette().color(QPalette::Base));
    EXPECT_EQ(shot.pixelColor(5, 100), QPalette().color(QPalette::Button));
    EXPECT_EQ(d.lMessage->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(d.lMessage->font().pointSize(), 12);
}
