// The server-name dialog as a user meets it: its design, what typing does to
// the Add button, and what each way out hands back to the caller.

#include <functional>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "common/MsgBoxThemeScope.h"
#include "common/OwnTexts.h"
#include "platform/Font.h"
#include "themes/ThemeValues.h"
#include "ui/AddServerName.h"

namespace {

class AddServerNameTest : public ::testing::Test
{
protected:
    testutil::TOwnTexts texts;
    QString name = QStringLiteral("before");
};

TEST_F(AddServerNameTest, TheDialogAsDesigned)
{
    testutil::TMsgBoxThemeScope scope;
    gTheme.ColorMsgBoxTopBack = 0x0000C0;    // red (the colour's bytes are B G R)
    gTheme.ColorMsgBoxBottomBack = 0xC00000; // blue
    gTheme.DefaultFont = ParseThemeFont(QStringLiteral("(Tahoma, 10, 0x00, 0x000000)"));
    TfAddServerName dialog(nullptr, name);
    dialog.show();

    EXPECT_EQ(dialog.objectName(), QStringLiteral("fAddServerName"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add a server name"));
    EXPECT_EQ(dialog.size(), QSize(368, 137));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.pTop->geometry(), QRect(0, 0, 368, 73));
    EXPECT_EQ(dialog.leServerName->geometry().topLeft(), QPoint(24, 27));
    EXPECT_EQ(dialog.leServerName->width(), 321);
    EXPECT_TRUE(dialog.leServerName->text().isEmpty());
    EXPECT_EQ(dialog.leServerNameLabel->text(), QStringLiteral("Server name"));
    // The label stands above its edit.
    EXPECT_LE(dialog.leServerNameLabel->geometry().bottom(), dialog.leServerName->geometry().top());
    EXPECT_GE(dialog.leServerNameLabel->geometry().top(), 0);
    EXPECT_EQ(dialog.bAdd->geometry(), QRect(41, 88, 104, 33));
    EXPECT_EQ(dialog.bAdd->text(), QStringLiteral("Add"));
    EXPECT_TRUE(dialog.bAdd->isDefault());
    EXPECT_FALSE(dialog.bAdd->isEnabled());
    EXPECT_EQ(dialog.bCancel->geometry(), QRect(224, 88, 104, 33));
    EXPECT_EQ(dialog.bCancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog.leServerName->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(dialog.leServerName->font().pointSize(), 10);

    const QImage shot = dialog.grab().toImage();
    shot.save(QDir::temp().filePath(QStringLiteral("quenlowe-add-server-name.png")));
    EXPECT_EQ(shot.pixelColor(5, 60), ColorToQColor(0x0000C0));  // the panel, left of the edit
    EXPECT_EQ(shot.pixelColor(5, 120), ColorToQColor(0xC00000)); // the form, left of the buttons
}

TEST_F(AddServerNameTest, AddIsEnabledExactlyWhileTextIsTyped)
{
    TfAddServerName dialog(nullptr, name);
    dialog.show();
    QLineEdit* edit = dialog.leServerName;
    struct sStep
    {
        const char* what;
        std::function<void()> act;
        bool enabled;
    };
    const std::vector<sStep> steps = {
        {"one character", [&] { QTest::keyClicks(edit, QStringLiteral("N")); }, true},
        {"deleted again", [&] { QTest::keyClick(edit, Qt::Key_Backspace); }, false},
        {"a blank", [&] { QTest::keyClick(edit, Qt::Key_Space); }, true},
        {"blank deleted", [&] { QTest::keyClick(edit, Qt::Key_Backspace); }, false},
        {"pasted text", [&] { edit->setText(QStringLiteral("NAS")); }, true},
        {"cleared", [&] { edit->clear(); }, false},
    };
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(dialog.bAdd->isEnabled(), step.enabled);
    }
}

// What each way out of the dialog gives: its result, whether it closed, and
// the caller's text.
TEST_F(AddServerNameTest, WaysOutAndWhatTheCallerGets)
{
    struct sCase
    {
        const char* what;
        const char* typed;
        std::function<void(TfAddServerName&)> act;
        bool closed;
        int result;
        const char* name;
    };
    const std::vector<sCase> cases = {
        {"Add", "NAS", [](TfAddServerName& d) { QTest::mouseClick(d.bAdd, Qt::LeftButton); }, true, 1, "NAS"},
        {"blanks kept", "  NAS ", [](TfAddServerName& d) { QTest::mouseClick(d.bAdd, Qt::LeftButton); }, true, 1,
         "  NAS "},
        {"Enter with a name", "nas", [](TfAddServerName& d) { QTest::keyClick(d.leServerName, Qt::Key_Return); },
         true, 1, "nas"},
        {"Enter on an empty text", "", [](TfAddServerName& d) { QTest::keyClick(d.leServerName, Qt::Key_Return); },
         false, 2, "before"},
        {"Escape", "NAS", [](TfAddServerName& d) { QTest::keyClick(d.leServerName, Qt::Key_Escape); }, false, 2,
         "before"},
        {"Cancel", "NAS", [](TfAddServerName& d) { QTest::mouseClick(d.bCancel, Qt::LeftButton); }, true, 2,
         "before"},
        {"closed", "NAS", [](TfAddServerName& d) { d.close(); }, true, 2, "before"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        name = QStringLiteral("before");
        TfAddServerName dialog(nullptr, name);
        dialog.show();
        QTest::keyClicks(dialog.leServerName, QString::fromLatin1(c.typed));
        c.act(dialog);
        EXPECT_EQ(dialog.isVisible(), !c.closed);
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_EQ(name, QString::fromLatin1(c.name));
    }
}

TEST_F(AddServerNameTest, ARightClickShowsNoMenu)
{
    TfAddServerName dialog(nullptr, name);
    dialog.show();
    QTest::keyClicks(dialog.leServerName, QStringLiteral("NAS"));
    const QPoint at = dialog.leServerName->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, dialog.leServerName->mapToGlobal(at));
    QApplication::sendEvent(dialog.leServerName, &event);
    QApplication::processEvents();
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMenu*>(widget) != nullptr && widget->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The modal dialog as the program opens it, driven from inside its loop.
TEST_F(AddServerNameTest, ShownModallyAndFreed)
{
    struct sCase
    {
        const char* typed;
        Qt::Key key;
        int result;
        const char* name;
    };
    for (const sCase& c : {sCase{"NAS", Qt::Key_Return, 1, "NAS"}, sCase{"NAS", Qt::Key_Escape, 2, "before"}}) {
        SCOPED_TRACE(c.key);
        name = QStringLiteral("before");
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<TfAddServerName*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QTest::keyClicks(dialog->leServerName, QString::fromLatin1(c.typed));
            if (c.key == Qt::Key_Return) {
                QTest::keyClick(dialog->leServerName, Qt::Key_Return);
            } else {
                QTest::mouseClick(dialog->bCancel, Qt::LeftButton);
            }
        });
        EXPECT_EQ(ShowAddServerName(name), c.result);
        EXPECT_EQ(name, QString::fromLatin1(c.name));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<TfAddServerName*>(widget), nullptr);
}

} // namespace
