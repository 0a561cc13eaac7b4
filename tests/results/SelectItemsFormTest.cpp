// The selection assistant as the user meets it: opened from a grid on a
// cell, its fields filled from that file and the bounds of the shown files,
// its switches enabling their criteria, the checks of its fields, the
// calendar, the folder dialog, the translucency, the theme font and the
// window's life beside its grid.

#include <cstdint>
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
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/MsgDlg.h"
#include "lib/LibClassPackedDate.h"
#include "platform/ToggleSwitch.h"
#include "results/ScanGridFixture.h"
#include "results/SelectItemsForm.h"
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
        SetMsgDlgHandler([this](const QString& text, int kind, int, int, QComboBox*) {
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
        grid->ClickCol = col;
        grid->ClickRow = row;
        grid->OpenSelectItemsForm();
        Pump();
        return grid->SelectItemsForm.data();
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
        EXPECT_EQ(grid->SelectItemsForm.data(), nullptr) << c.name;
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
    main.dateFormat = 1;
    for (const Case& c : cases) {
        Make(Criteria(0));
        TGroupItems* group = GroupOf(c.smallest, c.largest, std::uint16_t(TPackedDate::Pack(2001, 2, 3)),
                                     std::uint16_t(TPackedDate::Pack(2019, 11, 30)));
        // A hidden file lies outside the bounds.
        TScanItem* hidden = Item(0, 1);
        hidden->day = std::uint16_t(TPackedDate::Pack(1980, 1, 1));
        group->AddItem(hidden);
        Hand(0, {group});
        hidden->display->hidden = 1;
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
    main.dateFormat = 0;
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
        main.showHint = hints;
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
    grid->SelectItem(grid->GetItemAt(1, 1));
    TfSelectItems* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->lNumSelectedItems->text(), QStringLiteral("Number of duplicates selected: 1/4"));
    grid->SelectItem(grid->GetItemAt(2, 2));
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
    main.dateFormat = 0;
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
    main.dateFormat = 2;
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
                          Case{"C:\\data", "C:\\data"}, Case{"c:\\data", ""}, Case{"relative/x", ""}, Case{"", ""}})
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
    EXPECT_EQ(grid->SelectItemsForm.data(), nullptr);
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

} // namespace
} // namespace scantest
