// The locate dialog as the user works it: the caller's text, the typed text
// handed back as typed and trimmed, Cancel, the file chooser of "...", and
// the texts, font and colours it takes.

#include <memory>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/Lang.h"
#include "platform/FileNameCodec.h"
#include "results/LocateItem.h"
#include "results/ScanGridFileActions.h"
#include "themes/Themes.h"

namespace {

class FakeChooser : public IFolderChooser
{
public:
    bool ChooseFolder(const QString&, QString&) override { return false; }
    bool ChooseFile(const QString& start, QString& file) override
    {
        starts.push_back(start);
        if (answer.isEmpty())
            return false;
        file = answer;
        return true;
    }
    QString answer;
    QStringList starts;
};

class LocateItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lang = std::make_unique<TLang>(langDir.path(), QStringLiteral("<Quenlowe>"));
        ASSERT_TRUE(lang->SetLangSource(TLang::kLocalIfNotInDll));
        gLang = lang.get();
    }
    void TearDown() override
    {
        gLang = nullptr;
        gTheme.ColorMsgBoxTopBack = savedTop;
        gTheme.ColorMsgBoxBottomBack = savedBottom;
    }
    void Open(const QString& start)
    {
        text = start;
        dialog = std::make_unique<TfLocateItem>(nullptr, true, text, trimmed, &chooser);
        dialog->show();
        QCoreApplication::processEvents();
    }

    QTemporaryDir langDir;
    std::unique_ptr<TLang> lang;
    FakeChooser chooser;
    QString text;
    QString trimmed;
    std::unique_ptr<TfLocateItem> dialog;
    const TColor savedTop = gTheme.ColorMsgBoxTopBack;
    const TColor savedBottom = gTheme.ColorMsgBoxBottomBack;
};

TEST_F(LocateItemTest, TheDialogShowsTheCallersTextWithItsOwnTextsColoursAndNoContextMenu)
{
    gTheme.ColorMsgBoxTopBack = TColor(0x102030);
    gTheme.ColorMsgBoxBottomBack = TColor(0x405060);
    Open(QStringLiteral("/Photos/IMG_01.JPG"));
    EXPECT_EQ(dialog->objectName(), QStringLiteral("fLocateItem"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Locate a duplicate"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("lPathFilename"))->text(), QStringLiteral("File name to locate"));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("bSearch"))->text(), QStringLiteral("Locate"));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("bCancel"))->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("bSelectDir"))->text(), QStringLiteral("..."));
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("lePathFilename"));
    EXPECT_EQ(edit->text(), QStringLiteral("/Photos/IMG_01.JPG"));
    EXPECT_EQ(edit->geometry(), QRect(24, 27, 521, 22));
    EXPECT_EQ(dialog->size(), QSize(599, 136));
    EXPECT_TRUE(dialog->ShowHint);
    EXPECT_EQ(dialog->pTop->palette().color(QPalette::Window), QColor(0x30, 0x20, 0x10));
    EXPECT_EQ(dialog->palette().color(QPalette::Window), QColor(0x60, 0x50, 0x40));
    // The edit's menu is the empty one.
    EXPECT_EQ(edit->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_TRUE(dialog->pmNone->actions().isEmpty());
}

TEST_F(LocateItemTest, EnterHandsBackTheTextAsTypedAndTrimmedWithItsCase)
{
    Open(QString());
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("lePathFilename"));
    QTest::keyClicks(edit, QStringLiteral("  /Photos/IMG_01.JPG "));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dialog->result(), 1);
    EXPECT_EQ(text, QStringLiteral("  /Photos/IMG_01.JPG "));
    EXPECT_EQ(trimmed, QStringLiteral("/Photos/IMG_01.JPG"));
    EXPECT_EQ(TrimBlanks(QStringLiteral("\t\n ")), QString());
}

TEST_F(LocateItemTest, CancelKeepsTheCallersTextWhateverWasTyped)
{
    Open(QStringLiteral("/p/a.jpg"));
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("lePathFilename"));
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("/q/other"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("bCancel")), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), 2);
    EXPECT_EQ(text, QStringLiteral("/p/a.jpg"));
    EXPECT_TRUE(trimmed.isEmpty());
}

TEST_F(LocateItemTest, TheFileChooserReplacesTheTextOnlyWithAChosenFile)
{
    Open(QStringLiteral("/p/a.jpg"));
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("lePathFilename"));
    auto* browse = dialog->findChild<QPushButton*>(QStringLiteral("bSelectDir"));
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(chooser.starts, QStringList{QStringLiteral("/p/a.jpg")});
    EXPECT_EQ(edit->text(), QStringLiteral("/p/a.jpg"));
    EXPECT_TRUE(dialog->isVisible());
    chooser.answer = QStringLiteral("/q/b.png");
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(edit->text(), QStringLiteral("/q/b.png"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("bSearch")), Qt::LeftButton);
    EXPECT_EQ(text, QStringLiteral("/q/b.png"));
}

TEST_F(LocateItemTest, AnUneditedNameThatIsNotUtf8KeepsItsBytes)
{
    const QByteArray bytes("/p/caf\xe9 .jpg");
    const QString path = DecodeFileName(bytes);
    Open(path);
    QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("lePathFilename")), Qt::Key_Return);
    QByteArray back;
    ASSERT_TRUE(EncodeFileName(text, back));
    EXPECT_EQ(back, bytes);
    ASSERT_TRUE(EncodeFileName(trimmed, back));
    EXPECT_EQ(back, bytes);
}

} // namespace
