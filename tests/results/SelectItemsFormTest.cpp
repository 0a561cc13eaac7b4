// The selection assistant as the user meets it: opened from a grid on a
// cell, its fields filled from that file and the bounds of the shown files,
// its switches enabling their criteria, the checks of its fields, the
// calendar, the folder dialog, the translucency, the theme font and the
// window's life beside its grid.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "common/ScanGridTestAccess.h"
#include "app/MsgDlg.h"
#include "lib/LibClassPackedDate.h"
#include "widgets/PageControl.h"
#include "platform/Font.h"
#include "widgets/ToggleSwitch.h"
#include "results/ScanGridFixture.h"
#include "results/ScanResults.h"
#include "results/SelectItemsForm.h"
#include "results/SelectionView.h"
#include "themes/ThemeDraw.h"
#include "themes/Themes.h"

namespace scantest {
namespace {

struct sMessage
{
    QString text;
    int kind;
};

class SelectItemsFormTest : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        UseTexts();
        SetMsgDlgHandler([this](const QString& text, int kind, int, int, QObject*) {
            messages.push_back({text, kind});
            return mrOk;
        });
        Make(Criteria(0));
    }
    void TearDown() override
    {
        TfSelectItems::SetFolderPicker({});
        ScanGridFixture::TearDown();
    }

    static sCriteria Criteria(int mode)
    {
        sCriteria criteria;
        criteria.Mode = mode;
        criteria.bSameContent = mode == 0;
        return criteria;
    }
    // A group of two shown files of the sizes and days (year, month, day).
    TGroupItems* GroupOf(std::uint64_t size1, std::uint64_t size2, std::uint16_t day1 = 0x0021,
                         std::uint16_t day2 = 0x0021)
    {
        TScanItem* a = Item(0, size1);
        TScanItem* b = Item(0, size2);
        a->day = day1;
        b->day = day2;
        return Pool(0)->NewGroup(a, b);
    }
    // Opens the assistant on the cell (0, 0: none) and returns it.
    TfSelectItems* Open(int col = 0, int row = 0)
    {
        TScanDrawGridTestAccess::ClickCol(*grid) = col;
        TScanDrawGridTestAccess::ClickRow(*grid) = row;
        grid->Controller().OpenSelectItemsForm();
        Pump();
        return grid->Controller().SelectItemsForm();
    }
    template <class T>
    T* Find(TfSelectItems* form, const char* name)
    {
        T* w = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void Leave(QWidget* w)
    {
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(w, &out);
    }
    // Brings the page that holds the control to the front, as the user does
    // before clicking it.
    static void ShowPageOf(QWidget* w)
    {
        auto* tabs = w->window()->findChild<QTabWidget*>(QStringLiteral("pcSelect"));
        for (int i = 0; tabs != nullptr && i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(w))
                tabs->setCurrentIndex(i);
    }
    static void Click(QWidget* w)
    {
        ShowPageOf(w);
        QTest::mouseClick(w, Qt::LeftButton);
    }

    std::vector<sMessage> messages;
};

TEST_F(SelectItemsFormTest, NameAndFolderComeFromTheClickedFile)
{
    struct Case
    {
        const char* name;
        int col;
        const char* mask;
        const char* folder;
    };
    TScanItem* jpg = Item(0, 10, false, QStringLiteral("IMG_1.JPG"), QStringLiteral("/photos/trip"));
    TScanItem* bare = Item(0, 10, false, QStringLiteral("README"), QStringLiteral("/docs"));
    TScanItem* dotted = Item(0, 10, false, QStringLiteral("a.b.tar.gz"), QStringLiteral("/x"));
    TGroupItems* group = Pool(0)->NewGroup(jpg, bare);
    group->AddItem(dotted);
    Hand(0, {group});
    const Case cases[] = {
        {"extension, case kept", 1, "*.JPG", "/photos/trip"},
        {"no extension", 2, "*", "/docs"},
        {"last dot", 3, "*.gz", "/x"},
        {"empty cell", 9, "*.*", ""},
        {"fixed column", 0, "*.*", ""},
    };
    for (const Case& c : cases) {
        TfSelectItems* form = Open(c.col, 1);
        ASSERT_NE(form, nullptr) << c.name;
        EXPECT_EQ(form->eFilename->text(), QLatin1String(c.mask)) << c.name;
        EXPECT_EQ(form->ePath->text(), QString::fromUtf8(c.folder)) << c.name;
        EXPECT_EQ(form->pcSelect->currentIndex(), 0);
        form->close();
        Pump();
        EXPECT_EQ(grid->Controller().SelectItemsForm(), nullptr) << c.name;
    }
}

TEST_F(SelectItemsFormTest, DegreeOfSimilarityOnlyForSimilarMedia)
{
    for (int mode : {0, 1, 2}) {
        Make(Criteria(mode));
        TfSelectItems* form = Open();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->tsSelectDegSim->isEnabled(), mode == 1) << mode;
        EXPECT_EQ(form->lSelectDegSim->isEnabled(), mode == 1) << mode;
        if (mode == 1) {
            // The degree criterion alone enables both actions.
            Click(form->tsSelectDegSim);
            EXPECT_TRUE(form->bSelect->isEnabled());
            EXPECT_TRUE(form->bUnselect->isEnabled());
            EXPECT_TRUE(form->leSelectDegSimFrom->isEnabled());
        }
    }
}

TEST_F(SelectItemsFormTest, SizeAndDateFieldsShowTheBoundsOfShownFiles)
{
    const std::uint64_t tib = 1ULL << 40;
    struct Case
    {
        const char* name;
        std::uint64_t smallest;
        std::uint64_t largest;
        const char* from;
        int fromUnit;
        const char* to;
        int toUnit;
    };
    const Case cases[] = {
        {"split of a power of 1024", 1024, 1048575, "1024", 0, "1024", 1},
        {"bytes", 0, 1023, "0", 0, "1024", 0},
        {"megabytes", 5 << 20, (7 << 20) + 1, "5", 2, "8", 2},
        {"a tebibyte and more in GB", tib, 3 * tib + 5, "1024", 3, "3073", 3},
        {"at most four digits", 10 * tib, 20 * tib, "9999", 3, "9999", 3},
    };
    main.Set(&sResultsOptions::DateFormat, 1);
    for (const Case& c : cases) {
        Make(Criteria(0));
        TGroupItems* group = GroupOf(c.smallest, c.largest, std::uint16_t(TPackedDate::Pack(2001, 2, 3)),
                                     std::uint16_t(TPackedDate::Pack(2019, 11, 30)));
        // A hidden file lies outside the bounds.
        TScanItem* hidden = Item(0, 1);
        hidden->day = std::uint16_t(TPackedDate::Pack(1980, 1, 1));
        group->AddItem(hidden);
        Hand(0, {group});
        StateOf(hidden).hidden = 1;
        TfSelectItems* form = Open();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->leSizeFrom->text(), QLatin1String(c.from)) << c.name;
        EXPECT_EQ(form->cbSizeFrom->currentIndex(), c.fromUnit) << c.name;
        EXPECT_EQ(form->leSizeTo->text(), QLatin1String(c.to)) << c.name;
        EXPECT_EQ(form->cbSizeTo->currentIndex(), c.toUnit) << c.name;
        EXPECT_EQ(form->leDateFrom->text(), QStringLiteral("2001/02/03")) << c.name;
        EXPECT_EQ(form->leDateTo->text(), QStringLiteral("2019/11/30")) << c.name;
        EXPECT_EQ(form->cbSizeTo->currentText(), QStringList({"B", "KB", "MB", "GB"})[c.toUnit]);
    }
}

TEST_F(SelectItemsFormTest, AGridWithoutShownFilesShowsTheDesignedBounds)
{
    main.Set(&sResultsOptions::DateFormat, 0);
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->leSizeFrom->text(), QStringLiteral("0"));
    EXPECT_EQ(form->cbSizeFrom->currentText(), QStringLiteral("B"));
    EXPECT_EQ(form->leSizeTo->text(), QStringLiteral("1"));
    EXPECT_EQ(form->cbSizeTo->currentText(), QStringLiteral("GB"));
    EXPECT_EQ(form->leDateFrom->text(), QStringLiteral("01/01/1970"));
    EXPECT_EQ(form->leDateTo->text(), QStringLiteral("31/12/2097"));
    EXPECT_EQ(form->lNumSelectedItems->text(), QStringLiteral("Number of duplicates selected: 0/0"));
}

TEST_F(SelectItemsFormTest, SwitchesEnableTheirCriteriaAndTheActions)
{
    Make(Criteria(1));
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);
    struct Criterion
    {
        TToggleSwitch* toggle;
        std::vector<QWidget*> controls;
    };
    const std::vector<Criterion> criteria = {
        {form->tsSelectFilename,
         {form->eFilename, form->lFilenameWildcards, form->lSelectFilenameInv, form->cbSelectFilenameInv}},
        {form->tsSelectInDir,
         {form->ePath, form->bSelectDir, form->lPathWildcards, form->lSelectDirInv, form->cbSelectDirInv,
          form->leHavingDuplicateInDir, form->bHavingDuplicateInDir, form->cbIncludeSubDirs}},
        {form->tsSelectSize,
         {form->leSizeFrom, form->cbSizeFrom, form->leSizeTo, form->cbSizeTo, form->lSelectSizeInv,
          form->cbSelectSizeInv}},
        {form->tsSelectDate,
         {form->leDateFrom, form->bbDateFrom, form->leDateTo, form->bbDateTo, form->lSelectDateInv,
          form->cbSelectDateInv}},
        {form->tsSelectDegSim,
         {form->leSelectDegSimFrom, form->leSelectDegSimTo, form->lSelectDegSimFrom100, form->lSelectDegSimTo100,
          form->lSelectDegSimInv, form->cbSelectDegSimInv}},
    };
    EXPECT_FALSE(form->bSelect->isEnabled());
    EXPECT_FALSE(form->bUnselect->isEnabled());
    EXPECT_TRUE(form->bUnselectAll->isEnabled());
    for (std::size_t on = 0; on < criteria.size(); ++on) {
        Click(criteria[on].toggle);
        for (std::size_t k = 0; k < criteria.size(); ++k)
            for (QWidget* w : criteria[k].controls)
                EXPECT_EQ(w->isEnabled(), k == on) << w->objectName().toStdString() << " with switch " << on;
        EXPECT_TRUE(form->bSelect->isEnabled());
        EXPECT_TRUE(form->bUnselect->isEnabled());
        Click(criteria[on].toggle);
        for (QWidget* w : criteria[on].controls)
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_FALSE(form->bSelect->isEnabled());
        EXPECT_FALSE(form->bUnselect->isEnabled());
    }
}

TEST_F(SelectItemsFormTest, FolderOptionsFollowWildcardsAndTheTreeBox)
{
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);
    Click(form->tsSelectInDir);
    // No wildcard: the tree box does not apply; the sub-folders box does.
    EXPECT_FALSE(form->cbWildcardsKeepTreeStruct->isEnabled());
    EXPECT_TRUE(form->cbIncludeSubDirs->isEnabled());
    EXPECT_FALSE(form->cbHavingDuplicateInDirIncludeSubDirs->isEnabled());

    QTest::keyClicks(form->ePath, QStringLiteral("/a/*/b"));
    EXPECT_TRUE(form->cbWildcardsKeepTreeStruct->isEnabled());
    EXPECT_TRUE(form->cbIncludeSubDirs->isEnabled());
    form->cbWildcardsKeepTreeStruct->click();
    ASSERT_FALSE(form->cbWildcardsKeepTreeStruct->isChecked());
    EXPECT_FALSE(form->cbIncludeSubDirs->isEnabled());
    form->ePath->setText(QStringLiteral("/a/b?"));
    EXPECT_FALSE(form->cbIncludeSubDirs->isEnabled());
    form->ePath->setText(QStringLiteral("/a/b"));
    EXPECT_TRUE(form->cbIncludeSubDirs->isEnabled());

    QTest::keyClicks(form->leHavingDuplicateInDir, QStringLiteral("/c"));
    EXPECT_TRUE(form->cbHavingDuplicateInDirIncludeSubDirs->isEnabled());
    form->leHavingDuplicateInDir->clear();
    EXPECT_FALSE(form->cbHavingDuplicateInDirIncludeSubDirs->isEnabled());
    form->leHavingDuplicateInDir->setText(QStringLiteral("/c"));

    // Off: the tree box is disabled even with wildcards in the text.
    form->ePath->setText(QStringLiteral("/a/*"));
    Click(form->tsSelectInDir);
    EXPECT_FALSE(form->cbWildcardsKeepTreeStruct->isEnabled());
    EXPECT_FALSE(form->cbIncludeSubDirs->isEnabled());
    EXPECT_FALSE(form->cbHavingDuplicateInDirIncludeSubDirs->isEnabled());
}

TEST_F(SelectItemsFormTest, TextsAndHints)
{
    for (bool hints : {false, true}) {
        main.Set(&sResultsOptions::ShowHint, hints);
        TfSelectItems* form = Open();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Select the duplicates:"));
        EXPECT_EQ(form->pcSelect->tabText(0), QStringLiteral("   Criteria 1    "));
        EXPECT_EQ(form->pcSelect->tabText(1), QStringLiteral("   Criteria 2    "));
        EXPECT_EQ(form->lFilenameWildcards->text(), QStringLiteral("(Supported wildcards: * ?)"));
        EXPECT_EQ(form->gbSearchItem->title(), hints ? QStringLiteral("Go to") : QString());
        EXPECT_EQ(form->sbSearchSelectedGroupPrev->toolTip(),
                  hints ? QStringLiteral("The previous selected group\r\n               [Ctrl+Shift+P]") : QString());
        EXPECT_EQ(form->sbSearchSelectedItemNext->toolTip(),
                  hints ? QStringLiteral("The next selected duplicate\r\n                       [Ctrl+N]") : QString());
        EXPECT_EQ(form->cbSelectDateInv->toolTip(), hints ? QStringLiteral("Reverse") : QString());
        EXPECT_EQ(form->lSelectDegSimInv->text(), QStringLiteral("Rev."));
        EXPECT_EQ(form->leSizeTo->maxLength(), 4);
        EXPECT_EQ(form->leSelectDegSimTo->maxLength(), 3);
        EXPECT_EQ(form->leDateTo->maxLength(), 10);
        EXPECT_EQ(form->eFilename->contextMenuPolicy(), Qt::NoContextMenu);
        form->close();
        Pump();
    }
}

TEST_F(SelectItemsFormTest, CountChangesOnlyWhenTheWindowSaysSo)
{
    Hand(0, {GroupOf(10, 20), GroupOf(30, 40)});
    grid->Results().SelectItem(grid->GetItemAt(1, 1));
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->lNumSelectedItems->text(), QStringLiteral("Number of duplicates selected: 1/4"));
    grid->Results().SelectItem(grid->GetItemAt(2, 2));
    Hand(0, {GroupOf(50, 60)});
    EXPECT_EQ(form->lNumSelectedItems->text(), QStringLiteral("Number of duplicates selected: 1/4"));
    form->UpdateNumSelected();
    EXPECT_EQ(form->lNumSelectedItems->text(), QStringLiteral("Number of duplicates selected: 2/6"));
}

TEST_F(SelectItemsFormTest, DigitsOnlyAndDegreesCappedWhenLeft)
{
    Make(Criteria(1));
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);
    Click(form->tsSelectDegSim);
    Click(form->tsSelectSize);
    form->leSizeFrom->clear();
    QTest::keyClicks(form->leSizeFrom, QStringLiteral("1a2-3 45"));
    EXPECT_EQ(form->leSizeFrom->text(), QStringLiteral("1234"));

    struct Case
    {
        const char* typed;
        const char* left;
    };
    for (const Case& c : {Case{"150", "100"}, Case{"101", "100"}, Case{"100", "100"}, Case{"99", "99"},
                          Case{"0", "0"}, Case{"1000", "100"}}) {
        form->leSelectDegSimTo->clear();
        QTest::keyClicks(form->leSelectDegSimTo, QLatin1String(c.typed));
        Leave(form->leSelectDegSimTo);
        EXPECT_EQ(form->leSelectDegSimTo->text(), QLatin1String(c.left)) << c.typed;
    }
    EXPECT_TRUE(messages.empty());

    // An emptied field reports the conversion error and stays empty.
    form->leSelectDegSimFrom->clear();
    Leave(form->leSelectDegSimFrom);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, eMsgDlgKind::Error);
    EXPECT_FALSE(messages[0].text.isEmpty());
    EXPECT_EQ(form->leSelectDegSimFrom->text(), QString());
}

TEST_F(SelectItemsFormTest, ADateThatDoesNotParseIsReportedWhenLeft)
{
    main.Set(&sResultsOptions::DateFormat, 0);
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);
    Click(form->tsSelectDate);
    form->leDateFrom->setText(QStringLiteral("29/02/2020"));
    Leave(form->leDateFrom);
    EXPECT_TRUE(messages.empty());

    form->leDateFrom->setText(QStringLiteral("31/02/2020"));
    form->leDateTo->setFocus();
    Leave(form->leDateFrom);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, eMsgDlgKind::Warning);
    EXPECT_EQ(messages[0].text, QStringLiteral("The date must be between 01/01/1970 and 31/12/2097."));
    EXPECT_EQ(form->leDateFrom->text(), QStringLiteral("31/02/2020"));
    EXPECT_EQ(form->focusWidget(), form->leDateFrom);
}

TEST_F(SelectItemsFormTest, CalendarShowsBelowTheDatesAndWritesTheDay)
{
    main.Set(&sResultsOptions::DateFormat, 2);
    Hand(0, {GroupOf(1, 2, std::uint16_t(TPackedDate::Pack(2010, 5, 6)), std::uint16_t(TPackedDate::Pack(2012, 7, 8)))});
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);
    Click(form->tsSelectDate);
    const int top = form->pcSelect->tabBar()->height() + form->pcSelect->y() + form->leDateFrom->y()
                    + form->leDateFrom->height() + 12;
    for (int tag : {0, 1}) {
        QPushButton* button = tag == 0 ? form->bbDateFrom : form->bbDateTo;
        QLineEdit* edit = tag == 0 ? form->leDateFrom : form->leDateTo;
        Click(button);
        ASSERT_TRUE(form->mcDate->isVisible()) << tag;
        EXPECT_EQ(form->mcDate->pos(), QPoint(tag == 0 ? form->leDateFrom->x() - 5 : form->leDateTo->x() - 35, top));
        EXPECT_EQ(form->mcDate->selectedDate(), tag == 0 ? QDate(2010, 5, 6) : QDate(2012, 7, 8));
        form->mcDate->setSelectedDate(QDate(2015, 1, 31));
        Q_EMIT form->mcDate->clicked(QDate(2015, 1, 31));
        EXPECT_EQ(edit->text(), QStringLiteral("01/31/2015"));
        EXPECT_TRUE(form->mcDate->isVisible());
        Click(button);
        EXPECT_FALSE(form->mcDate->isVisible());
    }
    Click(form->bbDateTo);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(form->mcDate, &leave);
    EXPECT_FALSE(form->mcDate->isVisible());

    // A field that does not parse: the error, and no calendar.
    form->leDateTo->setText(QStringLiteral("13/45/2000"));
    Click(form->bbDateTo);
    EXPECT_FALSE(form->mcDate->isVisible());
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().kind, eMsgDlgKind::Error);
    EXPECT_EQ(messages.back().text, QStringLiteral("Invalid date format"));
}

TEST_F(SelectItemsFormTest, FolderDialogResultsAreNormalized)
{
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);
    Click(form->tsSelectInDir);
    form->ePath->setText(QStringLiteral("/start/here"));
    QUrl started;
    QUrl answer;
    TfSelectItems::SetFolderPicker([&](QWidget*, const QUrl& start) {
        started = start;
        return answer;
    });
    answer = QUrl(QStringLiteral("file:///m%C3%BCsic/caf%E9"));
    Click(form->bSelectDir);
    EXPECT_EQ(started.toLocalFile(), QStringLiteral("/start/here"));
    const QString expected = QString::fromUtf8("/m\xC3\xBCsic/caf") + QChar(0xDCE9);
    EXPECT_EQ(form->ePath->text(), expected);

    // Cancelled: the edit keeps its text.
    answer = QUrl();
    Click(form->bSelectDir);
    EXPECT_EQ(form->ePath->text(), expected);

    answer = QUrl(QStringLiteral("file:///dup"));
    Click(form->bHavingDuplicateInDir);
    EXPECT_EQ(form->leHavingDuplicateInDir->text(), QStringLiteral("/dup"));

    struct Case
    {
        const char* name;
        const char* result;
    };
    for (const Case& c : {Case{"/usr/x", "/usr/x"}, Case{"\\\\server\\share", "\\\\server\\share"},
                          Case{"C:\\data", "C:\\data"}, Case{"smb://nas/photos", "smb://nas/photos"},
                          Case{"c:\\data", ""}, Case{"relative/x", ""}, Case{"", ""}})
        EXPECT_EQ(TfSelectItems::NormalizeSelectedDir(QString::fromUtf8(c.name)), QString::fromUtf8(c.result))
            << c.name;
}

TEST_F(SelectItemsFormTest, TransparencyFollowsTheSlider)
{
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->tbTransparency->minimum(), 180);
    EXPECT_EQ(form->tbTransparency->value(), 255);
    EXPECT_DOUBLE_EQ(form->windowOpacity(), 1.0);
    form->tbTransparency->setValue(180);
    EXPECT_NEAR(form->windowOpacity(), 180 / 255.0, 0.01);
    form->tbTransparency->setValue(254);
    EXPECT_NEAR(form->windowOpacity(), 254 / 255.0, 0.01);
    form->tbTransparency->setValue(255);
    EXPECT_DOUBLE_EQ(form->windowOpacity(), 1.0);
}

TEST_F(SelectItemsFormTest, ThemeFontsMoveTheTitlesAndBoxes)
{
    const TThemeFont saved = gTheme.DefaultFont;
    TfSelectItems* plain = Open();
    ASSERT_NE(plain, nullptr);
    const int titleY = plain->lSelectDate->y();
    const int boxY = plain->cbIncludeSubDirs->y();
    plain->close();
    Pump();
    struct Case
    {
        const char* font;
        int up;
        int down;
    };
    for (const Case& c : {Case{"Segoe Print", 4, 5}, Case{"Comic Sans MS", 2, 3}, Case{"Monotype Corsiva", 2, 3},
                          Case{"Segoe print", 0, 0}, Case{"Segoe Print Bold", 0, 0}}) {
        gTheme.DefaultFont.Name = QLatin1String(c.font);
        TfSelectItems* form = Open();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->lSelectDate->y(), titleY - c.up) << c.font;
        EXPECT_EQ(form->lSelectFilename->y(), 14 - c.up) << c.font;
        EXPECT_EQ(form->cbIncludeSubDirs->y(), boxY + c.down) << c.font;
        EXPECT_EQ(form->cbHavingDuplicateInDirIncludeSubDirs->y(), 250 + c.down) << c.font;
        form->close();
        Pump();
    }
    gTheme.DefaultFont = saved;
}

TEST_F(SelectItemsFormTest, ThemeColoursFillTheTwoAreas)
{
    const TColor top = gTheme.ColorMsgBoxTopBack;
    const TColor bottom = gTheme.ColorMsgBoxBottomBack;
    gTheme.ColorMsgBoxTopBack = Rgb(10, 20, 30);
    gTheme.ColorMsgBoxBottomBack = Rgb(200, 150, 100);
    TfSelectItems* form = Open();
    gTheme.ColorMsgBoxTopBack = top;
    gTheme.ColorMsgBoxBottomBack = bottom;
    ASSERT_NE(form, nullptr);
    const QImage shot = form->grab().toImage();
    EXPECT_EQ(shot.pixelColor(3, 520), QColor(10, 20, 30));
    EXPECT_EQ(shot.pixelColor(3, 590), QColor(200, 150, 100));
    // Both pages are kept beside the test's outputs for a person to look at.
    shot.save(QDir::current().filePath(QStringLiteral("SelectItems1.png")));
    form->pcSelect->setCurrentIndex(1);
    form->grab().toImage().save(QDir::current().filePath(QStringLiteral("SelectItems2.png")));
}

// The two criteria tabs as the theme paints them, through a change of theme
// while the window is open and a reopening under a theme with a visual
// style; each tab is clicked to the front in turn.
TEST_F(SelectItemsFormTest, TabsTakeTheThemesColoursUnlessItNamesAStyle)
{
    struct sTabTheme
    {
        QString style;
        TColor selectedBack;
        TColor otherBack;
        TColor selectedFont;
        TColor otherFont;
    };
    const auto use = [](const sTabTheme& t) {
        gTheme.VclStyle = t.style;
        gTheme.ColorTabSelectedParamsBack = t.selectedBack;
        gTheme.ColorTabNotSelectedBack = t.otherBack;
        gTheme.ColorTabSelectedFont = t.selectedFont;
        gTheme.ColorTabNotSelectedFont = t.otherFont;
    };
    const sTabTheme saved{gTheme.VclStyle, gTheme.ColorTabSelectedParamsBack, gTheme.ColorTabNotSelectedBack,
                          gTheme.ColorTabSelectedFont, gTheme.ColorTabNotSelectedFont};
    const auto restore = qScopeGuard([&] { use(saved); });
    struct sStep
    {
        const char* what;
        sTabTheme theme;
        bool reopen;
        const char* shot;
    };
    const sStep steps[] = {
        {"theme", {QString(), Rgb(40, 160, 80), Rgb(208, 176, 144), Rgb(80, 0, 16), Rgb(0, 16, 80)}, true,
         "SelectItemsTabs_Theme.png"},
        {"another theme, window open", {QString(), Rgb(200, 40, 40), Rgb(230, 230, 120), Rgb(255, 255, 255),
                                        Rgb(20, 20, 20)}, false, "SelectItemsTabs_Switched.png"},
        {"visual style", {QStringLiteral("Glow.vsf"), Rgb(40, 160, 80), Rgb(208, 176, 144), Rgb(80, 0, 16),
                          Rgb(0, 16, 80)}, true, nullptr},
    };
    TfSelectItems* form = nullptr;
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.what);
        use(step.theme);
        if (step.reopen) {
            if (form != nullptr) {
                form->close();
                Pump();
            }
            form = Open();
        }
        ASSERT_NE(form, nullptr);
        const bool themed = step.theme.style.isEmpty();
        EXPECT_EQ(form->pcSelect->DrawsTabsItself(), themed);
        EXPECT_EQ(form->pcSelect->OnDrawTab != nullptr, themed);
        QTabBar& bar = *form->pcSelect->tabBar();
        for (const int page : {1, 0}) {
            SCOPED_TRACE(page);
            QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(page).center());
            ASSERT_EQ(form->pcSelect->currentIndex(), page);
            // The tabs as the theme paints them, without the focus's mark.
            bar.clearFocus();
            const QImage picture = bar.grab().toImage();
            if (step.shot != nullptr && page == 0)
                picture.save(QDir::current().filePath(QLatin1String(step.shot)));
            const qreal ratio = picture.devicePixelRatio();
            for (int i = 0; i < bar.count(); ++i) {
                SCOPED_TRACE(i);
                const QRect tab = bar.tabRect(i);
                const QColor back = picture.pixelColor(QPoint(tab.right() - 2, tab.top() + 2) * ratio);
                const TColor expected = i == page ? step.theme.selectedBack : step.theme.otherBack;
                EXPECT_EQ(back == ColorToQColor(expected), themed);
                if (!themed)
                    continue;
                // Each tab is its page's caption as the painter writes it
                // alone, without pictures.
                QImage alone(picture.size(), picture.format());
                alone.setDevicePixelRatio(ratio);
                alone.fill(Qt::black);
                {
                    QPainter canvas(&alone);
                    canvas.setFont(bar.font());
                    TThemeTabParams params;
                    params.SelectedBack = step.theme.selectedBack;
                    params.Caption = form->pcSelect->tabText(i);
                    DrawThemedTab(*form->pcSelect, canvas, i, tab, params);
                }
                const QRect area(tab.topLeft() * ratio, tab.size() * ratio);
                EXPECT_EQ(picture.copy(area), alone.copy(area));
                // The caption is written: the tab holds ink of its font colour
                // or near it.
                bool ink = false;
                const QColor font = ColorToQColor(i == page ? step.theme.selectedFont : step.theme.otherFont);
                for (int y = area.top(); y <= area.bottom() && !ink; ++y)
                    for (int x = area.left(); x <= area.right() && !ink; ++x) {
                        const QColor c = picture.pixelColor(x, y);
                        ink = std::abs(c.red() - font.red()) + std::abs(c.green() - font.green())
                                  + std::abs(c.blue() - font.blue()) < 60;
                    }
                EXPECT_TRUE(ink);
            }
        }
    }
    form->close();
    Pump();
}

TEST_F(SelectItemsFormTest, OneAssistantPerGridForItsLife)
{
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    form->tbTransparency->setValue(200);
    EXPECT_EQ(Open(), form);
    EXPECT_EQ(form->tbTransparency->value(), 200);

    grid->HideSelectItemsForm();
    EXPECT_FALSE(form->isVisible());
    grid->ShowSelectItemsForm();
    EXPECT_TRUE(form->isVisible());

    // Closed by its button: freed, and the next opening starts afresh.
    QPointer<TfSelectItems> watch(form);
    Click(form->bClose);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(grid->Controller().SelectItemsForm(), nullptr);
    grid->HideSelectItemsForm();
    TfSelectItems* again = Open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->tbTransparency->value(), 255);

    // Escape closes it as the close box does.
    watch = again;
    QTest::keyClick(again, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());

    // The grid frees the one it has.
    watch = Open();
    ASSERT_FALSE(watch.isNull());
    grid.reset();
    EXPECT_TRUE(watch.isNull());
}

TEST_F(SelectItemsFormTest, ClosedAssistantThenClosedGridFreesOnce)
{
    QPointer<TfSelectItems> watch(Open());
    ASSERT_FALSE(watch.isNull());
    watch->close();
    grid.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

// --- Selecting, unselecting and going to the selection -----------------------------------

// A packed day of 2024.
std::uint16_t Day(int month, int day)
{
    TPackedDate date;
    date.Set(2024, month, day);
    return date.Value;
}

class SelectItemsActionTest : public SelectItemsFormTest
{
protected:
    TScanItem* Named(const char* name, const char* folder, std::uint64_t size, std::uint16_t day,
                     int kind = 0)
    {
        TScanItem* item = Item(kind, size, false, QLatin1String(name), QLatin1String(folder));
        item->day = day;
        return item;
    }
    // A hidden present copy: the group always keeps an unselected file, so
    // the criteria alone decide.
    void AddHiddenCopy(TGroupItems* group)
    {
        TScanItem* copy = Named("hidden", "/k", 1, Day(1, 1));
        group->AddItem(copy);
        StateOf(copy).hidden = 1;
    }
    static void SetSwitch(TToggleSwitch* toggle, bool on)
    {
        if ((toggle->State() == tssOn) != on)
            Click(toggle);
    }
    void AllSwitchesOff(TfSelectItems* form)
    {
        for (TToggleSwitch* t : {form->tsSelectFilename, form->tsSelectInDir, form->tsSelectSize, form->tsSelectDate,
                                 form->tsSelectDegSim})
            if (t->isEnabled())
                SetSwitch(t, false);
        for (QCheckBox* box : {form->cbSelectFilenameInv, form->cbSelectDirInv, form->cbSelectSizeInv,
                               form->cbSelectDateInv, form->cbSelectDegSimInv})
            box->setChecked(false);
    }
    // The names of the selected files, in the groups' order.
    std::string SelectedNames() const
    {
        std::string names;
        for (const TGroupItems* group : grid->Results().Groups())
            for (const TScanItem* item : group->items)
                if (grid->Results().States().Read(item).selected != 0)
                    names += (names.empty() ? "" : " ") + item->name.ToString().toStdString();
        return names;
    }
    static void Press(QWidget* button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        Pump();
    }
    static std::size_t Count(const char* names)
    {
        return *names == 0 ? 0 : std::size_t(std::count(names, names + std::strlen(names), ' ') + 1);
    }
    std::string Date(std::uint16_t day) const { return TPackedDate(day).ToStr(main.options.DateFormat).toStdString(); }
};

// Six files that may be selected, a deleted one shown (deleted files are not
// hidden here) and one hidden copy in each group.
TEST_F(SelectItemsActionTest, CriteriaQualifyFilesInTheirOrder)
{
    TGroupItems* a = Pool(0)->NewGroup(Named("IMG_1.JPG", "/photos", 100, Day(3, 1)),
                                       Named("img_2.jpg", "/photos/trip", 200, Day(3, 2)));
    a->AddItem(Named("README", "/Photos", 300, Day(3, 3)));
    AddHiddenCopy(a);
    TGroupItems* b = Pool(0)->NewGroup(Named("notes.txt", "/docs", 1000, Day(4, 1)),
                                       Named("a.b.c", "/docs/old", 4096, Day(4, 2)));
    TScanItem* deleted = Named("deleted.jpg", "/photos", 200, Day(3, 2));
    TScanItem* fault = Named("fault.jpg", "/photos", 5000, Day(4, 3));
    b->AddItem(deleted);
    b->AddItem(fault);
    AddHiddenCopy(b);
    Hand(0, {a, b});
    StateOf(deleted).fileState = 3;
    StateOf(fault).fileState = 1;
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);

    struct Case
    {
        const char* what;
        std::function<void()> set;
        const char* selected;
    };
    const auto name = [form](const char* text, bool inv = false) {
        return [form, text, inv] {
            SetSwitch(form->tsSelectFilename, true);
            form->eFilename->setText(QLatin1String(text));
            form->cbSelectFilenameInv->setChecked(inv);
        };
    };
    const auto folder = [form](const char* text, bool subDirs, bool keepTree = false, const char* dup = "",
                               bool dupSubDirs = true, bool inv = false) {
        return [=] {
            SetSwitch(form->tsSelectInDir, true);
            form->ePath->setText(QLatin1String(text));
            form->cbIncludeSubDirs->setChecked(subDirs);
            form->cbWildcardsKeepTreeStruct->setChecked(keepTree);
            form->UpdateDirOptions();
            form->leHavingDuplicateInDir->setText(QLatin1String(dup));
            form->cbHavingDuplicateInDirIncludeSubDirs->setChecked(dupSubDirs);
            form->cbSelectDirInv->setChecked(inv);
        };
    };
    const auto size = [form](const char* from, int fromUnit, const char* to, int toUnit, bool inv = false) {
        return [=] {
            SetSwitch(form->tsSelectSize, true);
            form->leSizeFrom->setText(QLatin1String(from));
            form->cbSizeFrom->setCurrentIndex(fromUnit);
            form->leSizeTo->setText(QLatin1String(to));
            form->cbSizeTo->setCurrentIndex(toUnit);
            form->cbSelectSizeInv->setChecked(inv);
        };
    };
    const auto date = [this, form](std::uint16_t from, std::uint16_t to, bool inv = false) {
        return [=, this] {
            SetSwitch(form->tsSelectDate, true);
            form->leDateFrom->setText(QString::fromStdString(Date(from)));
            form->leDateTo->setText(QString::fromStdString(Date(to)));
            form->cbSelectDateInv->setChecked(inv);
        };
    };
    const auto both = [](std::function<void()> x, std::function<void()> y) {
        return [x, y] {
            x();
            y();
        };
    };
    const Case cases[] = {
        {"mask, case ignored", name("*.jpg"), "IMG_1.JPG img_2.jpg fault.jpg"},
        {"*.* alone takes names without a dot", name("*.*"), "IMG_1.JPG img_2.jpg README notes.txt a.b.c fault.jpg"},
        {"*.* among masks needs a dot", name("a|*.*"), "IMG_1.JPG img_2.jpg notes.txt a.b.c fault.jpg"},
        {"? is one character", name("???_?.JPG"), "IMG_1.JPG img_2.jpg"},
        {"? never a dot", name("a?b?c"), ""},
        {"empty text matches nothing", name(""), ""},
        {"reversed name", name("*.jpg", true), "README notes.txt a.b.c"},
        {"folder alone", folder("/photos", false), "IMG_1.JPG fault.jpg"},
        {"trailing / dropped, sub-folders", folder("/photos/", true), "IMG_1.JPG img_2.jpg fault.jpg"},
        {"plain folder keeps case", folder("/Photos", true), "README"},
        {"mask reaches only sub-folders", folder("/photos/*", false), "img_2.jpg"},
        {"folder masks ignore case", folder("/PHOTOS/*", true), "img_2.jpg"},
        {"root with sub-folders", folder("/", true), "IMG_1.JPG img_2.jpg README notes.txt a.b.c fault.jpg"},
        {"root alone", folder("/", false), ""},
        {"keep tree, one level", folder("/*", false, true), "IMG_1.JPG README notes.txt fault.jpg"},
        {"keep tree, deeper", folder("/*", true, true), "IMG_1.JPG img_2.jpg README notes.txt a.b.c fault.jpg"},
        {"keep tree, second level", folder("/*/t*", false, true), "img_2.jpg"},
        {"duplicate folder below", folder("/docs", false, false, "/docs", true), "notes.txt"},
        {"duplicate folder is the item's own", folder("/docs/old", false, false, "/docs/old", false), "a.b.c"},
        {"duplicate folder elsewhere", folder("/photos", true, false, "/docs/old", false), "fault.jpg"},
        {"reversed folder with duplicate folder", folder("/photos", true, false, "/docs/old", false, true),
         "IMG_1.JPG img_2.jpg README notes.txt a.b.c"},
        {"size bounds included", size("200", 0, "1000", 0), "img_2.jpg README notes.txt"},
        {"size in units", size("1", 0, "4", 1), "IMG_1.JPG img_2.jpg README notes.txt a.b.c"},
        {"reversed size", size("200", 0, "1000", 0, true), "IMG_1.JPG a.b.c fault.jpg"},
        {"inverted sizes", size("1000", 0, "200", 0), ""},
        {"inverted sizes reversed", size("1000", 0, "200", 0, true),
         "IMG_1.JPG img_2.jpg README notes.txt a.b.c fault.jpg"},
        {"date bounds included", date(Day(3, 2), Day(4, 1)), "img_2.jpg README notes.txt"},
        {"reversed date", date(Day(3, 2), Day(4, 1), true), "IMG_1.JPG a.b.c fault.jpg"},
        {"inverted dates", date(Day(4, 1), Day(3, 2)), ""},
        {"inverted dates reversed", date(Day(4, 1), Day(3, 2), true),
         "IMG_1.JPG img_2.jpg README notes.txt a.b.c fault.jpg"},
        {"criteria combine", both(name("*.jpg"), size("150", 0, "9", 3)), "img_2.jpg fault.jpg"},
        {"each reverse box alone", both(name("*.jpg"), size("150", 0, "9", 3, true)), "IMG_1.JPG"},
    };
    for (const Case& c : cases) {
        AllSwitchesOff(form);
        c.set();
        Press(form->bSelect);
        EXPECT_EQ(SelectedNames(), c.selected) << c.what;
        EXPECT_EQ(grid->Results().SelectedItems().size(), Count(c.selected)) << c.what;
        // Unselect with the same rules takes exactly those out again.
        grid->Results().SelectAll();
        const std::size_t all = grid->Results().SelectedItems().size();
        Press(form->bUnselect);
        EXPECT_EQ(grid->Results().SelectedItems().size(), all - Count(c.selected)) << c.what;
        grid->Results().UnselectAll();
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(SelectItemsActionTest, PlainFolderFoldsCaseOnlyOnFoldingVolumes)
{
    caseFolding = [](const QString& path) { return path.startsWith(QLatin1String("/mnt")); };
    Make(Criteria(0));
    TGroupItems* group = Pool(0)->NewGroup(Named("a", "/mnt/Card", 1, 0), Named("b", "/mnt/card", 1, 0));
    group->AddItem(Named("c", "/home/Card", 1, 0));
    group->AddItem(Named("d", "/home/card", 1, 0));
    AddHiddenCopy(group);
    Hand(0, {group});
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);
    Click(form->tsSelectInDir);
    form->ePath->setText(QStringLiteral("/mnt/card"));
    Press(form->bSelect);
    EXPECT_EQ(SelectedNames(), "a b");
    form->ePath->setText(QStringLiteral("/home/card"));
    Press(form->bSelect);
    EXPECT_EQ(SelectedNames(), "d");
}

// A folder picked in the dialog keeps what locates it: a share's server
// stays in the criterion, so only that share's files are selected, never a
// local folder of the same path or the same share of another server. A
// location that no search can hold is refused and the criterion kept.
TEST_F(SelectItemsActionTest, APickedNetworkFolderKeepsItsServer)
{
    TGroupItems* group = Pool(0)->NewGroup(Named("nas", "smb://nas/photos/2024", 1, 0),
                                           Named("local", "/photos/2024", 1, 0));
    group->AddItem(Named("other", "smb://box/photos/2024", 1, 0));
    group->AddItem(Named("nasroot", "smb://nas/photos", 1, 0));
    AddHiddenCopy(group);
    Hand(0, {group});
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);
    Click(form->tsSelectInDir);
    QUrl answer;
    TfSelectItems::SetFolderPicker([&](QWidget*, const QUrl&) { return answer; });

    struct sCase
    {
        const char* url;
        const char* path;     // the criterion afterwards
        bool refused;         // a warning, the criterion kept
        const char* selected; // with sub-folders
    };
    const sCase cases[] = {
        {"smb://nas/photos/2024/", "smb://nas/photos/2024", false, "nas"},
        {"smb://nas/photos", "smb://nas/photos", false, "nas nasroot"},
        {"smb://ann@nas/photos/2024", "smb://nas/photos/2024", false, "nas"},
        {"smb://box/photos/2024", "smb://box/photos/2024", false, "other"},
        {"file:///photos/2024", "/photos/2024", false, "local"},
        {"file://localhost/photos/2024", "/photos/2024", false, "local"},
        {"sftp://nas/photos/2024", "/photos/2024", true, "local"},
        {"file://nas/photos/2024", "/photos/2024", true, "local"},
        {"smb://box/photos/2024", "smb://box/photos/2024", false, "other"},
        {"dav://nas/photos", "smb://box/photos/2024", true, "other"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.url);
        messages.clear();
        answer = QUrl::fromEncoded(QByteArray(c.url));
        Click(form->bSelectDir);
        EXPECT_EQ(form->ePath->text(), QLatin1String(c.path));
        ASSERT_EQ(messages.size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(messages[0].kind, eMsgDlgKind::Warning);
            EXPECT_EQ(messages[0].text, QStringLiteral("Incorrect path. Please enter a valid path."));
        }
        form->cbIncludeSubDirs->setChecked(true);
        grid->Results().UnselectAll();
        Press(form->bSelect);
        EXPECT_EQ(SelectedNames(), c.selected);
    }
    // The duplicate folder's button follows the same rule.
    answer = QUrl(QStringLiteral("smb://nas/photos"));
    Click(form->bHavingDuplicateInDir);
    EXPECT_EQ(form->leHavingDuplicateInDir->text(), QStringLiteral("smb://nas/photos"));
}

// Images: equal hashes give 100, ten DCT bits 87, opposite hashes 0, none -2;
// plain files -1.
TEST_F(SelectItemsActionTest, DegreeAgainstTheFirstShownFile)
{
    Make(Criteria(1));
    const auto image = [this](const char* name, std::uint64_t fill, std::uint64_t dct, bool hashes) {
        TScanItem* item = Named(name, "/i", 500, 0, 1);
        item->EditFacts().width = 10;
        item->EditFacts().height = 10;
        if (hashes)
            item->SetSubHashes(ImageHashes(fill, dct));
        return item;
    };
    TScanItem* hidden = image("hiddenfirst", ~0ull, ~0ull, true);
    TGroupItems* images = Pool(1)->NewGroup(hidden, image("master", 0, 0, true));
    images->AddItem(image("same", 0, 0, true));
    images->AddItem(image("near", 0, 0x3FF, true));
    TScanItem* far = image("far", ~0ull, ~0ull, true);
    far->size = 501;
    far->EditFacts().width = 11;
    images->AddItem(far);
    images->AddItem(image("nohash", 0, 0, false));
    Hand(1, {images});
    StateOf(hidden).hidden = 1;
    TGroupItems* files = Pool(0)->NewGroup(Named("f1", "/f", 7, 0), Named("f2", "/f", 7, 0));
    Hand(0, {files});
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(images->items[2]->GetDegreeOfSimilarity(images->items[1]), 100);
    ASSERT_EQ(images->items[3]->GetDegreeOfSimilarity(images->items[1]), 87);
    ASSERT_EQ(far->GetDegreeOfSimilarity(images->items[1]), 0);

    struct Case
    {
        const char* what;
        const char* from;
        const char* to;
        bool inv;
        bool name;
        const char* selected;
    };
    const Case cases[] = {
        {"90 to 100: the first shown file never", "90", "100", false, false, "same"},
        {"0 to 100 reversed: no degree", "0", "100", true, false, "nohash f2"},
        {"the whole range", "0", "100", false, false, "same near far"},
        {"the first judged without the degree", "90", "100", false, true, "master same f1"},
        {"inverted bounds", "100", "90", false, false, ""},
    };
    for (const Case& c : cases) {
        AllSwitchesOff(form);
        SetSwitch(form->tsSelectDegSim, true);
        form->leSelectDegSimFrom->setText(QLatin1String(c.from));
        form->leSelectDegSimTo->setText(QLatin1String(c.to));
        form->cbSelectDegSimInv->setChecked(c.inv);
        if (c.name) {
            SetSwitch(form->tsSelectFilename, true);
            form->eFilename->setText(QStringLiteral("master|same|near|f1"));
        }
        Press(form->bSelect);
        EXPECT_EQ(SelectedNames(), c.selected) << c.what;
    }

    // Unselect with the degree alone takes out exactly those files.
    AllSwitchesOff(form);
    grid->Results().SelectAll();
    SetSwitch(form->tsSelectDegSim, true);
    form->leSelectDegSimFrom->setText(QStringLiteral("90"));
    form->leSelectDegSimTo->setText(QStringLiteral("100"));
    Press(form->bUnselect);
    EXPECT_EQ(SelectedNames(), "master near far nohash f1 f2");
    EXPECT_TRUE(messages.empty());
}

// One group a case, its files named x0, x1, ... in order; every name
// qualifies.
TEST_F(SelectItemsActionTest, SelectNeverTakesAGroupsLastUnselectedFile)
{
    struct Case
    {
        const char* what;
        // Per file: '.' present, 's' selected by the user first, 'h' hidden
        // present, 'd' deleted (shown), 'f' in fault.
        const char* files;
        bool add;
        const char* selected;
    };
    const Case cases[] = {
        {"the master stays", "...", false, "x1 x2"},
        {"the first other file stays when the master was selected", "s..", true, "x0 x2"},
        {"a hidden present copy keeps the group", ".h.", false, "x0 x2"},
        {"a deleted copy is not kept", "..d", false, "x1"},
        {"a file in fault counts as present", "f.d", false, "x1"},
        {"a group already without an unselected file", "ss", true, "x0 x1"},
    };
    for (const Case& c : cases) {
        Make(Criteria(0));
        std::vector<TScanItem*> items;
        for (std::size_t i = 0; i < std::strlen(c.files); ++i)
            items.push_back(Named(("x" + std::to_string(i)).c_str(), "/g", 10, 0));
        TGroupItems* group = Pool(0)->NewGroup(items[0], items[1]);
        for (std::size_t i = 2; i < items.size(); ++i)
            group->AddItem(items[i]);
        Hand(0, {group});
        for (std::size_t i = 0; i < items.size(); ++i) {
            switch (c.files[i]) {
            case 's': grid->Results().SelectItem(items[i]); break;
            case 'h': StateOf(items[i]).hidden = 1; break;
            case 'd': StateOf(items[i]).fileState = 3; break;
            case 'f': StateOf(items[i]).fileState = 1; break;
            default: break;
            }
        }
        TfSelectItems* form = Open();
        ASSERT_NE(form, nullptr);
        Click(form->tsSelectFilename);
        form->cbAddToCurrentSelection->setChecked(c.add);
        Press(form->bSelect);
        EXPECT_EQ(SelectedNames(), c.selected) << c.what;
        form->close();
    }
}

TEST_F(SelectItemsActionTest, FieldsCheckedBeforeTheSelectionChanges)
{
    Make(Criteria(1));
    TGroupItems* group = Group(0, 3);
    Hand(0, {group});
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);
    grid->Results().SelectItem(group->items[1]);
    const std::uint64_t total = grid->Results().SelectedSize();

    // An empty size field, or an empty degree field while the degree is on:
    // the conversion message, the selection as it was.
    Click(form->tsSelectSize);
    form->leSizeTo->clear();
    Press(form->bSelect);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, int(eMsgDlgKind::Error));
    EXPECT_EQ(SelectedNames(), group->items[1]->name.ToString().toStdString());
    EXPECT_EQ(grid->Results().SelectedSize(), total);
    Click(form->tsSelectSize);

    Click(form->tsSelectDegSim);
    form->leSelectDegSimFrom->clear();
    Press(form->bSelect);
    Press(form->bUnselect);
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_EQ(grid->Results().SelectedItems().size(), 1u);
    Click(form->tsSelectDegSim);

    // A date that does not parse is an open bound, without a message.
    Click(form->tsSelectDate);
    form->leDateFrom->setText(QStringLiteral("no date"));
    form->leDateTo->setText(QStringLiteral("--"));
    Press(form->bSelect);
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_EQ(grid->Results().SelectedItems().size(), 2u);
}

TEST_F(SelectItemsActionTest, SelectionGrowsUnselectLeavesOthersAndUnselectAllEmpties)
{
    TGroupItems* first = Group(0, 3);
    Hand(0, {first});
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);
    Click(form->tsSelectSize);
    form->leSizeFrom->setText(QStringLiteral("1000"));
    form->cbSizeFrom->setCurrentIndex(0);
    form->leSizeTo->setText(QStringLiteral("1000"));
    form->cbSizeTo->setCurrentIndex(0);

    // Unselecting files never selected changes neither list nor total.
    grid->Results().SelectItem(first->items[2]);
    const std::uint64_t total = grid->Results().SelectedSize();
    Press(form->bUnselect);
    EXPECT_EQ(grid->Results().SelectedItems().size(), 1u);
    EXPECT_EQ(grid->Results().SelectedSize(), total);

    // A group the search added after the window opened is walked; with the
    // selection growing the earlier one stays.
    TGroupItems* later = Pool(0)->NewGroup(Item(0, 1000), Item(0, 1000));
    later->AddItem(Item(0, 5));
    Hand(0, {later});
    form->cbAddToCurrentSelection->setChecked(true);
    Press(form->bSelect);
    EXPECT_EQ(grid->Results().SelectedItems().size(), 4u);
    EXPECT_TRUE(StateOf(later->items[1]).selected != 0);
    EXPECT_TRUE(StateOf(first->items[0]).selected != 0);
    EXPECT_EQ(form->lNumSelectedItems->text(), QStringLiteral("Number of duplicates selected: 4/6"));

    // Without it the selection starts again.
    form->cbAddToCurrentSelection->setChecked(false);
    Press(form->bSelect);
    EXPECT_EQ(grid->Results().SelectedItems().size(), 3u);
    EXPECT_TRUE(StateOf(first->items[2]).selected == 0);

    Press(form->bUnselectAll);
    EXPECT_TRUE(grid->Results().SelectedItems().empty());
    EXPECT_EQ(grid->Results().SelectedSize(), 0u);
    EXPECT_EQ(form->lNumSelectedItems->text(), QStringLiteral("Number of duplicates selected: 0/6"));
}

// Four groups of three, three files selected: the cursor's way through them.
TEST_F(SelectItemsActionTest, GoToCommandsFromButtonsAndKeys)
{
    std::vector<TGroupItems*> groups;
    for (int i = 0; i < 4; ++i)
        groups.push_back(Group(0, 3));
    Hand(0, groups);
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);

    // Nothing selected: nothing happens.
    Press(form->sbSearchSelectedItemNext);
    EXPECT_EQ(grid->Results().NavItem(), nullptr);

    TScanItem* a = groups[1]->items[0];
    TScanItem* b = groups[1]->items[2];
    TScanItem* c = groups[3]->items[1];
    grid->Results().SelectItem(c);
    grid->Results().SelectItem(a);
    grid->Results().SelectItem(b);
    struct Step
    {
        const char* what;
        QWidget* button;
        TScanItem* at;
    };
    const Step steps[] = {
        {"no cursor: the first selected", form->sbSearchSelectedItemNext, c},
        {"next wraps to the first group with one", form->sbSearchSelectedItemNext, a},
        {"next in the group", form->sbSearchSelectedItemNext, b},
        {"previous in the group", form->sbSearchSelectedItemPrev, a},
        {"previous from the group's first: the last of the previous", form->sbSearchSelectedItemPrev, c},
        {"previous group", form->sbSearchSelectedGroupPrev, a},
        {"next group: its first selected", form->sbSearchSelectedGroupNext, c},
        {"next group wraps", form->sbSearchSelectedGroupNext, a},
    };
    for (const Step& s : steps) {
        Press(s.button);
        EXPECT_EQ(grid->Results().NavItem(), s.at) << s.what;
    }

    // The only group with a selection: the item and group searches stay.
    grid->Results().UnselectItem(c);
    grid->Controller().GotoItem(b, true);
    Press(form->sbSearchSelectedItemNext);
    EXPECT_EQ(grid->Results().NavItem(), b);
    Press(form->sbSearchSelectedGroupNext);
    EXPECT_EQ(grid->Results().NavItem(), b);
    grid->Results().SelectItem(c);

    // The keys, whichever control has the focus; Alt is not looked at; the
    // key still reaches the control.
    struct Key
    {
        const char* what;
        QWidget* target;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        TScanItem* at;
    };
    const Key keys[] = {
        {"Ctrl+P in the name field", form->eFilename, Qt::Key_P, Qt::ControlModifier, a},
        {"Ctrl+N", form->eFilename, Qt::Key_N, Qt::ControlModifier, b},
        {"Ctrl+Shift+N", form->ePath, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, c},
        {"Ctrl+Shift+P", form->bSelect, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, a},
        {"Ctrl+Alt+N", form->cbAddToCurrentSelection, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier, b},
        {"N without Ctrl", form->eFilename, Qt::Key_N, Qt::NoModifier, b},
        {"Ctrl+Q", form->eFilename, Qt::Key_Q, Qt::ControlModifier, b},
    };
    form->eFilename->setEnabled(true);
    form->ePath->setEnabled(true);
    form->bSelect->setEnabled(true);
    for (const Key& k : keys) {
        ShowPageOf(k.target);
        k.target->setFocus();
        QTest::keyClick(k.target, k.key, k.mods);
        EXPECT_EQ(grid->Results().NavItem(), k.at) << k.what;
    }
    form->eFilename->setFocus();
    form->eFilename->clear();
    QTest::keyClicks(form->eFilename, QStringLiteral("n"));
    EXPECT_EQ(form->eFilename->text(), QStringLiteral("n"));
}

// A view that records what the assistant asks of it.
class RecordingSelectionView : public ISelectionView
{
public:
    void UpdateSelectionInfo(bool skipProperties) override
    {
        calls.push_back(skipProperties ? "info, no properties" : "info");
    }
    void RepaintSelection() override { calls.push_back("repaint"); }
    void FocusView() override { calls.push_back("focus"); }
    void GotoNextSelectedItem() override { calls.push_back("next item"); }
    void GotoPreviousSelectedItem() override { calls.push_back("previous item"); }
    void GotoNextSelectedGroup() override { calls.push_back("next group"); }
    void GotoPreviousSelectedGroup() override { calls.push_back("previous group"); }
    void DetachSelectItemsForm() override { calls.push_back("detach"); }

    std::vector<std::string> calls;
};

// The assistant needs results and a view, not a grid: its rules change the
// results' selection, its count is the results', and each button asks the view
// for what the grid does.
TEST_F(SelectItemsActionTest, WorksOnResultsAndAViewWithoutAGrid)
{
    TScanResults results(scan.get());
    TGroupItems* group = Pool(0)->NewGroup(Named("a.jpg", "/p", 10, Day(1, 1)), Named("b.png", "/p", 10, Day(1, 1)));
    group->AddItem(Named("c.jpg", "/q", 10, Day(1, 1)));
    results.InsertGroups({group});
    RecordingSelectionView view;
    QPointer<TfSelectItems> form =
        new TfSelectItems(nullptr, main.options.DateFormat, false, QString(), QString(), results, view);
    EXPECT_EQ(form->lNumSelectedItems->text(), QStringLiteral("Number of duplicates selected: 0/3"));
    form->show();
    Pump();

    AllSwitchesOff(form);
    Click(form->tsSelectFilename);
    form->eFilename->setText(QStringLiteral("*.jpg"));
    Press(form->bSelect);
    EXPECT_EQ(results.SelectedItems().size(), 2u);
    EXPECT_TRUE(grid->Results().SelectedItems().empty());
    EXPECT_EQ(view.calls, (std::vector<std::string>{"info", "focus"}));
    EXPECT_EQ(form->lNumSelectedItems->text(), QStringLiteral("Number of duplicates selected: 2/3"));

    struct Button
    {
        QWidget* button;
        const char* call;
    };
    const Button buttons[] = {
        {form->bUnselectAll, "repaint"},
        {form->sbSearchSelectedItemNext, "next item"},
        {form->sbSearchSelectedItemPrev, "previous item"},
        {form->sbSearchSelectedGroupNext, "next group"},
        {form->sbSearchSelectedGroupPrev, "previous group"},
    };
    for (const Button& b : buttons) {
        view.calls.clear();
        Press(b.button);
        EXPECT_EQ(view.calls, std::vector<std::string>{b.call});
    }
    EXPECT_TRUE(results.SelectedItems().empty());
    EXPECT_EQ(results.SelectedSize(), 0u);

    view.calls.clear();
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.calls, std::vector<std::string>{"detach"});
    EXPECT_TRUE(form.isNull());
}

} // namespace
} // namespace scantest
