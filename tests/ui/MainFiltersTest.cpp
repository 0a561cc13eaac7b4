// The filter page of the main window: the rows that follow their switches,
// the filters as a search reads them, the date edits with their range check
// and calendar, the cache-age edit, and the reset of the whole search
// configuration.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/MsgDlg.h"
#include "common/MainWindowTest.h"
#include "common/OwnTexts.h"
#include "common/SysTree.h"
#include "common/UserFolders.h"
#include "lib/LibClassPackedDate.h"
#include "widgets/PageControl.h"
#include "widgets/PopupMenu.h"
#include "platform/Registry.h"
#include "platform/RtlExceptions.h"
#include "widgets/ToggleSwitch.h"
#include "results/ScanGridFileActions.h"
#include "scan/ScanCriteria.h"
#include "scan/ScanParams.h"
#include "startup/CommandLine.h"
#include "startup/Settings.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"
#include "ui/Profiles.h"
#include "ui/SensibilitySlider.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

class MainFiltersTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        gCommandLineParams = TCommandLineParams();
        gSettings.NumMaxThreadsX32 = 24;
        gSettings.FileSizeSlowMin = 0;
        gSettings.FileSizeSlowMax = 0;
        RecordMessages();
    }

    // The window shown and active on the filter page, so that the focus
    // moves as a user moves it.
    static void ShowFilters(TfMain& m, QWidget* tab)
    {
        m.show();
        m.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
        m.pcConfig->setCurrentWidget(m.tsFilters);
        m.pcFilters->setCurrentWidget(tab);
    }

    // The dump's line that starts with the label.
    static QString DumpLine(const sScanParams& p, const QString& label)
    {
        for (const QString& line : ScanParamsToText(p, false).split(QStringLiteral("\r\n"))) {
            if (line.startsWith(label))
                return line;
        }
        return QString();
    }
};

QStringList Names(const QList<QWidget*>& controls)
{
    QStringList names;
    for (const QWidget* control : controls)
        names << control->objectName();
    return names;
}

TEST_F(MainFiltersTest, EachSwitchEnablesItsRow)
{
    struct sRow
    {
        const char* toggle;
        QStringList row;
    };
    const sRow rows[] = {
        {"tsFilenameWildcards", {"cobFilenameWildcards", "cbFilenameWildcardsInv", "lFilenameWildcardsInv"}},
        {"tsPathWildcards", {"mPathWildcards", "cbPathWildcardsInv", "lPathWildcardsInv", "lPathWildcardsSupported"}},
        {"tsMinMaxFileDate",
         {"leDateFrom", "leDateTo", "bbDateFrom", "bbDateTo", "cbMinMaxFileDateInv", "lMinMaxFileDateInv"}},
        {"tsMinMaxFileSize",
         {"lFileSizeMin", "cbFileSizeMinUnit", "lFileSizeMax", "cbFileSizeMaxUnit", "cbMinMaxFileSizeInv",
          "lMinMaxFileSizeInv"}},
    };
    TfMain m;
    m.pcConfig->setCurrentWidget(m.tsFilters);
    const auto enabled = [&](const QStringList& names) {
        QStringList on;
        for (const QString& name : names) {
            auto* control = m.findChild<QWidget*>(name);
            EXPECT_NE(control, nullptr) << name.toStdString();
            if (control != nullptr && control->isEnabled())
                on << name;
        }
        return on;
    };
    for (const sRow& r : rows) {
        SCOPED_TRACE(r.toggle);
        auto* toggle = m.findChild<TToggleSwitch*>(QString::fromLatin1(r.toggle));
        ASSERT_NE(toggle, nullptr);
        // As the reset leaves it: off, the row disabled.
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_EQ(enabled(r.row), QStringList());
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_TRUE(toggle->isChecked());
        EXPECT_EQ(enabled(r.row), r.row);
        // The switch lies left of its row, on its line.
        auto* first = m.findChild<QWidget*>(r.row.front());
        EXPECT_LT(toggle->geometry().right(), first->geometry().left());
        EXPECT_EQ(toggle->y(), first->y());
    }
    // The date switch leaves the calendar as it is, shown or hidden.
    m.mcMinMaxFileDate->show();
    m.tsMinMaxFileDate->setChecked(false);
    EXPECT_TRUE(m.mcMinMaxFileDate->isVisibleTo(m.gbFilters01));
    m.mcMinMaxFileDate->hide();
    m.tsMinMaxFileDate->setChecked(true);
    EXPECT_FALSE(m.mcMinMaxFileDate->isVisibleTo(m.gbFilters01));

    // The page's unselect-all entry switches them off through their handlers.
    m.miCriteriaFiltersUnselectAll->trigger();
    for (const sRow& r : rows)
        EXPECT_EQ(enabled(r.row), QStringList()) << r.toggle;
    EXPECT_EQ(Names(m.FilterSwitches).size(), 4);
}

TEST_F(MainFiltersTest, KeepTreeBoxFollowsTheWildcardsOfThePathList)
{
    TfMain m;
    QCheckBox& keep = *m.cbPathWildcardsKeepTreeStruct;
    // A plain folder: the switch on leaves the box disabled.
    m.mPathWildcards->setPlainText(QStringLiteral("/photos/"));
    m.tsPathWildcards->setChecked(true);
    EXPECT_FALSE(keep.isEnabled());
    // A wildcard line enables it at once.
    m.mPathWildcards->appendPlainText(QStringLiteral("*/tmp/*"));
    EXPECT_TRUE(keep.isEnabled());
    m.tsPathWildcards->setChecked(false);
    EXPECT_FALSE(keep.isEnabled());
    m.tsPathWildcards->setChecked(true);
    EXPECT_TRUE(keep.isEnabled());
    // A change of the text alone sets it from the text, the switch unseen.
    m.tsPathWildcards->setChecked(false);
    m.mPathWildcards->setPlainText(QStringLiteral("/a?c/"));
    EXPECT_TRUE(keep.isEnabled());
    m.mPathWildcards->setPlainText(QStringLiteral("/abc/"));
    EXPECT_FALSE(keep.isEnabled());
}

// Hands out the folders it is given, or cancels with none.
class FakeFolders : public IFolderChooser
{
public:
    bool ChooseFolder(const QString&, QString&) override { return false; }
    bool ChooseFolders(const QString& start, QStringList& folders) override
    {
        starts << start;
        folders = next;
        return !next.isEmpty();
    }
    QStringList next;
    QStringList starts;
};

TEST_F(MainFiltersTest, AddingFoldersToThePathList)
{
    TfMain m;
    auto chooser = std::make_shared<FakeFolders>();
    m.PathFolderChooser = chooser;
    // A system disk that keeps case, and a stick that folds it.
    testutil::TSysTree tree;
    tree.Write(QStringLiteral("/proc/self/mountinfo"), "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                       "23 22 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n");
    const testutil::TSysInfoRootGuard root(tree.Root());
    struct sStep
    {
        QStringList chosen; // empty: cancelled
        QString list;
    };
    const sStep steps[] = {
        {{"/data/Photos"}, "/data/Photos/"},
        // Its case kept: another folder here; the root gets its second slash.
        {{"/data/Photos", "/data/photos", "/"}, "/data/Photos/\n/data/photos/\n//"},
        {{}, "/data/Photos/\n/data/photos/\n//"},
        // On the stick a name differing in case is the same folder.
        {{"/media/usb/DCIM", "/media/usb/dcim", "/media/usb/Dcim"}, "/data/Photos/\n/data/photos/\n//\n/media/usb/DCIM/"},
        {{"/x", "/x", "/data/PHOTOS"}, "/data/Photos/\n/data/photos/\n//\n/media/usb/DCIM/\n/x/\n/data/PHOTOS/"},
    };
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.chosen.join(u' ').toStdString());
        chooser->next = step.chosen;
        m.miPathWildcardsAddFolders->trigger();
        EXPECT_EQ(m.mPathWildcards->toPlainText(), step.list);
    }
    // The dialog opens with no folder of its own.
    EXPECT_EQ(chooser->starts, QStringList(std::size(steps), QString()));
    // The lines are handed to a search as they are.
    m.tsPathWildcards->setChecked(true);
    sScanParams p;
    sCriteria criteria;
    m.MakeScanRecords(1, 0, p, criteria);
    EXPECT_EQ(p.PathMasks, steps[std::size(steps) - 1].list);
}

TEST_F(MainFiltersTest, FiltersAsASearchReadsThem)
{
    struct sCase
    {
        const char* name;
        std::function<void(TfMain&)> set;
        int states[4]; // file name, path, date, size; as bytes
        QStringList lines;
    };
    const auto values = [](TfMain& m) {
        m.cobFilenameWildcards->setEditText(QStringLiteral("*.jpg|*.png"));
        m.mPathWildcards->setPlainText(QStringLiteral("/a/\n*/b/*"));
        m.cbDateFormat->setCurrentIndex(1);
        m.leDateFrom->setText(QStringLiteral("2024/02/29"));
        m.leDateTo->setText(QStringLiteral("2024/03/01"));
        m.lFileSizeMin->setText(QStringLiteral("5"));
        m.cbFileSizeMinUnit->setCurrentIndex(2);
        m.lFileSizeMax->setText(QStringLiteral("1"));
        m.cbFileSizeMaxUnit->setCurrentIndex(3);
    };
    const auto inverted = [](TfMain& m) {
        for (QCheckBox* box : {m.cbFilenameWildcardsInv, m.cbPathWildcardsInv, m.cbMinMaxFileDateInv,
                               m.cbMinMaxFileSizeInv})
            box->setChecked(true);
    };
    const auto switchedOn = [](TfMain& m) {
        for (TToggleSwitch* toggle : {m.tsFilenameWildcards, m.tsPathWildcards, m.tsMinMaxFileDate,
                                      m.tsMinMaxFileSize})
            toggle->setChecked(true);
    };
    const sCase cases[] = {
        {"switched off, inverted: state 0 and the neutral values",
         [&](TfMain& m) {
             values(m);
             inverted(m);
             // Not a date: unread while the switch is off.
             m.leDateTo->setText(QStringLiteral("2024/02/30"));
         },
         {0, 0, 0, 0},
         {"Filter FileName:[0] *.*", "Filter Path:[0] /a/ | */b/*",
          "Filter FileDate:[0] 1970/01/01 < Date < 2097/12/31",
          "Filter FileSize:[0] 0 < Size < 9223372036854775807"}},
        {"switched on",
         [&](TfMain& m) {
             values(m);
             switchedOn(m);
         },
         {1, 1, 1, 1},
         {"Filter FileName:[1] *.jpg|*.png", "Filter Path:[1] /a/ | */b/*",
          "Filter FileDate:[1] 2024/02/29 < Date < 2024/03/01",
          "Filter FileSize:[1] 5242880 < Size < 1073741824"}},
        {"switched on and inverted",
         [&](TfMain& m) {
             values(m);
             switchedOn(m);
             inverted(m);
             m.cbPathWildcardsKeepTreeStruct->setChecked(true);
         },
         {255, 255, 255, 255},
         {"Filter FileName:[-1] *.jpg|*.png", "Filter Path:[-1] /a/ | */b/*",
          "Filter FileDate:[-1] 2024/02/29 < Date < 2024/03/01",
          "Filter FileSize:[-1] 5242880 < Size < 1073741824"}},
        {"dates in day-first order",
         [&](TfMain& m) {
             m.tsMinMaxFileDate->setChecked(true);
             m.cbDateFormat->setCurrentIndex(0);
             m.leDateFrom->setText(QStringLiteral("05/03/2025"));
             m.leDateTo->setText(QStringLiteral("31/12/2097"));
         },
         {0, 0, 1, 0},
         {"Filter FileDate:[1] 2025/03/05 < Date < 2097/12/31"}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TfMain m;
        c.set(m);
        sScanParams p;
        sCriteria criteria;
        m.MakeScanRecords(1, 0, p, criteria);
        EXPECT_EQ(std::uint8_t(p.FilterFileName), c.states[0]);
        EXPECT_EQ(std::uint8_t(p.FilterPath), c.states[1]);
        EXPECT_EQ(std::uint8_t(p.FilterFileDate), c.states[2]);
        EXPECT_EQ(std::uint8_t(p.FilterFileSize), c.states[3]);
        EXPECT_EQ(p.PathWildcardsKeepTreeStruct, m.cbPathWildcardsKeepTreeStruct->isChecked());
        for (const QString& line : c.lines)
            EXPECT_EQ(DumpLine(p, line.left(line.indexOf(u'[') + 1)), line);
    }

    // A date that does not parse while the switch is on stops the start.
    TfMain m;
    m.tsMinMaxFileDate->setChecked(true);
    m.cbDateFormat->setCurrentIndex(0);
    m.leDateFrom->setText(QStringLiteral("33/01/2024"));
    sScanParams p;
    sCriteria criteria;
    EXPECT_THROW(m.MakeScanRecords(1, 0, p, criteria), Exception);
}

TEST_F(MainFiltersTest, LeavingADateEditChecksItsText)
{
    struct sCase
    {
        int format;
        const char* text;
        bool valid;
    };
    const sCase cases[] = {
        {1, "2024/02/29", true},  {1, "2024/02/30", false}, {1, "2098/01/01", false}, {1, "1969/12/31", false},
        {1, "1970/01/01", true},  {1, "2097/12/31", true},  {1, "2024-02-29", false}, {1, "", false},
        {0, "29/02/2024", true},  {0, "33/01/2024", false}, {0, "01/13/2024", false}, {2, "02/29/2024", true},
        {2, "02/30/2024", false}, {0, "29/02/2023", false},
    };
    TfMain m;
    const testutil::TOwnTexts texts;
    ShowFilters(m, m.tfFilters01);
    m.tsMinMaxFileDate->setChecked(true);
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + c.text);
        shown.clear();
        m.cbDateFormat->setCurrentIndex(c.format);
        m.leDateFrom->setText(QString::fromLatin1(c.text));
        m.leDateFrom->setFocus();
        ASSERT_TRUE(m.leDateFrom->hasFocus());
        QTest::keyClick(m.leDateFrom, Qt::Key_Tab);
        if (c.valid) {
            EXPECT_TRUE(shown.empty());
            EXPECT_FALSE(m.leDateFrom->hasFocus());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, eMsgDlgKind::Warning);
        // Both limits in the current format; the text and focus stay.
        const QString limits[] = {"01/01/1970 and 31/12/2097", "1970/01/01 and 2097/12/31",
                                  "01/01/1970 and 12/31/2097"};
        EXPECT_EQ(shown[0].text,
                  QStringLiteral("The date must be between ") + limits[c.format] + QStringLiteral("."));
        EXPECT_TRUE(m.leDateFrom->hasFocus());
        EXPECT_EQ(m.leDateFrom->text(), QString::fromLatin1(c.text));
    }

    // Leaving one bad date for the other: one message, the focus back on
    // the first.
    m.cbDateFormat->setCurrentIndex(1);
    m.leDateFrom->setText(QStringLiteral("2024/02/30"));
    m.leDateTo->setText(QStringLiteral("2098/01/01"));
    m.leDateFrom->setFocus();
    shown.clear();
    QTest::mouseClick(m.leDateTo, Qt::LeftButton);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(m.leDateFrom->hasFocus());
    QTest::keyClick(m.leDateFrom, Qt::Key_Tab);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(m.leDateFrom->hasFocus());
    // The window losing the focus is no leaving.
    shown.clear();
    for (const Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent away(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(m.leDateFrom, &away);
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(MainFiltersTest, CalendarServesTheDateEdits)
{
    TfMain m;
    const testutil::TOwnTexts texts;
    ShowFilters(m, m.tfFilters01);
    m.tsMinMaxFileDate->setChecked(true);
    m.cbDateFormat->setCurrentIndex(1);
    m.leDateFrom->setText(QStringLiteral("2024/02/10"));
    m.leDateTo->setText(QStringLiteral("2024/05/20"));
    QCalendarWidget& calendar = *m.mcMinMaxFileDate;
    EXPECT_FALSE(calendar.isVisible());

    // The "to" button twice: shown beside its edit, then hidden.
    QTest::mouseClick(m.bbDateTo, Qt::LeftButton);
    ASSERT_TRUE(calendar.isVisible());
    EXPECT_EQ(calendar.property("Tag").toInt(), 1);
    EXPECT_EQ(calendar.y(), m.leDateFrom->y() - calendar.height() / 2 - 5);
    EXPECT_EQ(calendar.x(), m.leDateTo->x() - calendar.width() - 5);
    EXPECT_EQ(calendar.selectedDate(), QDate(2024, 5, 20));
    // Inside its group, drawn above the controls it covers.
    EXPECT_TRUE(m.gbFilters01->rect().contains(calendar.geometry()));
    EXPECT_EQ(m.gbFilters01->childAt(calendar.geometry().center())->window(), m.window());
    EXPECT_TRUE(calendar.isAncestorOf(m.gbFilters01->childAt(calendar.geometry().center()))
                || m.gbFilters01->childAt(calendar.geometry().center()) == &calendar);

    // A day clicked: only the edit it serves, and the calendar stays.
    auto* days = calendar.findChild<QTableView*>();
    ASSERT_NE(days, nullptr);
    const QRect cell = days->visualRect(days->model()->index(3, 3));
    QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, cell.center());
    const QDate picked = calendar.selectedDate();
    EXPECT_NE(picked, QDate(2024, 5, 20));
    EXPECT_EQ(m.leDateTo->text(), picked.toString(QStringLiteral("yyyy/MM/dd")));
    EXPECT_EQ(m.leDateFrom->text(), QStringLiteral("2024/02/10"));
    EXPECT_TRUE(calendar.isVisible());
    QTest::mouseClick(m.bbDateTo, Qt::LeftButton);
    EXPECT_FALSE(calendar.isVisible());

    // The "from" button: right of itself, at the same height.
    QTest::mouseClick(m.bbDateFrom, Qt::LeftButton);
    ASSERT_TRUE(calendar.isVisible());
    EXPECT_EQ(calendar.property("Tag").toInt(), 0);
    EXPECT_EQ(calendar.y(), m.leDateFrom->y() - calendar.height() / 2 - 5);
    EXPECT_EQ(calendar.x(), m.bbDateFrom->x() + m.bbDateFrom->width() + 5);
    EXPECT_TRUE(m.gbFilters01->rect().contains(calendar.geometry()));
    EXPECT_EQ(calendar.selectedDate(), QDate(2024, 2, 10));
    calendar.setSelectedDate(QDate(2031, 7, 4));
    Q_EMIT calendar.clicked(QDate(2031, 7, 4));
    EXPECT_EQ(m.leDateFrom->text(), QStringLiteral("2031/07/04"));
    EXPECT_EQ(m.leDateTo->text(), picked.toString(QStringLiteral("yyyy/MM/dd")));
    // Only storable dates can be picked.
    EXPECT_EQ(calendar.minimumDate(), QDate(1970, 1, 1));
    EXPECT_EQ(calendar.maximumDate(), QDate(2097, 12, 31));

    // Its month menu open, the pointer is not gone; leaving then hides it.
    auto* month = calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    bool menuOpen = false;
    bool shownWithMenu = false;
    QTimer::singleShot(0, &m, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        menuOpen = popup != nullptr;
        QEvent away(QEvent::Leave);
        QCoreApplication::sendEvent(&calendar, &away);
        shownWithMenu = calendar.isVisible();
        if (popup != nullptr)
            popup->close();
    });
    QTest::mouseClick(month, Qt::LeftButton);
    EXPECT_TRUE(menuOpen);
    EXPECT_TRUE(shownWithMenu);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&calendar, &leave);
    EXPECT_FALSE(calendar.isVisible());

    // A button over a text that is no date: the error goes to the program's
    // one handler, and the calendar stays hidden.
    m.leDateTo->setText(QStringLiteral("2024/02/30"));
    EXPECT_THROW(
        {
            try {
                m.bbDateToClick();
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message, QStringLiteral("Invalid date format"));
                throw;
            }
        },
        Exception);
    EXPECT_FALSE(calendar.isVisible());
    shown.clear();
    QTest::mouseClick(m.bbDateTo, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, eMsgDlgKind::Error);
    EXPECT_TRUE(shown[0].text.endsWith(QStringLiteral("\"Invalid date format\""))) << shown[0].text.toStdString();
    EXPECT_FALSE(calendar.isVisible());
}

TEST_F(MainFiltersTest, CacheAgeEditSetsTheSetting)
{
    TfMain m;
    const testutil::TOwnTexts texts;
    gSettings.DeleteCacheTooOldDays = 30;
    m.leDeleteCacheTooOldDays->setText(QStringLiteral("7"));
    EXPECT_EQ(gSettings.DeleteCacheTooOldDays.load(), 7);
    QTest::keyClick(m.leDeleteCacheTooOldDays, Qt::Key_5);
    EXPECT_EQ(gSettings.DeleteCacheTooOldDays.load(), 75);
    // Digits only, three at most.
    QTest::keyClicks(m.leDeleteCacheTooOldDays, QStringLiteral("x12"));
    EXPECT_EQ(m.leDeleteCacheTooOldDays->text(), QStringLiteral("751"));
    EXPECT_EQ(gSettings.DeleteCacheTooOldDays.load(), 751);
    EXPECT_TRUE(shown.empty());
    // Emptied: the conversion error is told, the setting kept.
    m.leDeleteCacheTooOldDays->clear();
    EXPECT_EQ(gSettings.DeleteCacheTooOldDays.load(), 751);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, eMsgDlgKind::Error);
    EXPECT_THROW(m.leDeleteCacheTooOldDaysChange(), EConvertError);
    gSettings.DeleteCacheTooOldDays = 0;
}

TEST_F(MainFiltersTest, ResetPutsTheConfigurationToItsDefaults)
{
    TfMain m;
    m.Today = [] { return QDate(2025, 3, 5); };
    m.cbDateFormat->setCurrentIndex(1);
    const QList<QCheckBox*> filterBoxes{m.cbFilenameWildcardsInv, m.cbPathWildcardsInv,
                                        m.cbPathWildcardsKeepTreeStruct, m.cbMinMaxFileDateInv,
                                        m.cbMinMaxFileSizeInv};
    QList<QCheckBox*> boxes{m.cbAllFilesCRC};
    for (QWidget* control : m.FilesPropertiesBoxes + m.ImageCriteriaBoxes + m.VideoCriteriaBoxes
                                + m.AudioCriteriaBoxes)
        boxes << static_cast<QCheckBox*>(control);
    boxes += filterBoxes;
    const QList<QSpinBox*> upDowns{
        m.udFileName, m.udFileExt, m.udFilePath, m.udFileDay, m.udFileDateTime, m.udFileSize, m.udImageDimension,
        m.udImageProportion, m.udImageMetadataDeviceName, m.udImageMetadataDay, m.udImageMetadataDateTime,
        m.udImageMetadataGPS, m.udVideoProportion, m.udVideoDimension, m.udVideoFPS, m.udVideoBitrate,
        m.udVideoDuration, m.udAudioMetadataTitle, m.udAudioMetadataAlbum, m.udAudioMetadataArtist,
        m.udAudioMetadataGenre, m.udAudioMetadataComment, m.udAudioSampleRate, m.udAudioBitrate, m.udAudioDuration,
        m.udAudioMetadataYear};
    struct sIndex
    {
        QComboBox* box;
        int index;
    };
    const sIndex lists[] = {{m.cmbFileDateTime, 1},          {m.cmbFileSize, 0},         {m.cmbImageDimension, 0},
                            {m.cmbImageMetadataDateTime, 0}, {m.cmbImageMetadataGPS, 1}, {m.cmbImageOrientation, 0},
                            {m.cmbVideoDimension, 0},        {m.cmbVideoOrientation, 0}, {m.cmbVideoDuration, 2},
                            {m.cmbAudioDuration, 2},         {m.cbFileSizeMinUnit, 0},   {m.cbFileSizeMaxUnit, 3}};

    // Everything away from the defaults, and a profile checked.
    m.pcConfig->setCurrentWidget(m.tsFilters);
    m.pcCriteria->setCurrentWidget(m.tsAudio);
    m.pcFilters->setCurrentWidget(m.tfFilters02);
    m.SetScanMode(2);
    for (QCheckBox* box : boxes)
        box->setChecked(!box->isChecked());
    for (QSpinBox* upDown : upDowns)
        upDown->setValue(upDown->minimum() + 1);
    for (const sIndex& i : lists) {
        i.box->addItem(QStringLiteral("extra"));
        i.box->setCurrentIndex(i.box->count() - 1);
    }
    m.sbImages->setChecked(false);
    m.sbVideos->setChecked(true);
    m.sbAudios->setChecked(true);
    for (QWidget* toggle : m.FilterSwitches)
        static_cast<TToggleSwitch*>(toggle)->setChecked(true);
    m.cobFilenameWildcards->clear();
    m.cobFilenameWildcards->addItem(QStringLiteral("*.x"));
    m.mPathWildcards->setPlainText(QStringLiteral("*/a/"));
    m.mcMinMaxFileDate->show();
    m.lFileSizeMin->setText(QStringLiteral("9"));
    m.lFileSizeMax->setText(QStringLiteral("9"));
    // The first start's profile, loaded and checked.
    QAction* profile0 = FindProfileMenuItem(*m.miProfilesLoad, QStringLiteral("Profile 0"));
    ASSERT_NE(profile0, nullptr);
    ASSERT_TRUE(profile0->isChecked());

    // The construction's run, with no sender: the profile stays checked.
    m.miScanConfigDefaultClick(nullptr);
    EXPECT_TRUE(profile0->isChecked());

    EXPECT_EQ(m.pcConfig->currentWidget(), m.tsMode);
    EXPECT_EQ(m.pcCriteria->currentWidget(), m.tsProperties);
    EXPECT_EQ(m.pcFilters->currentWidget(), m.tfFilters01);
    EXPECT_EQ(m.GetScanMode(), 1);
    QStringList checked;
    for (QCheckBox* box : boxes)
        if (box->isChecked())
            checked << box->objectName();
    EXPECT_EQ(checked, QStringList{"cbAllFilesCRC"});
    for (QSpinBox* upDown : upDowns)
        EXPECT_EQ(upDown->value(), 0) << upDown->objectName().toStdString();
    for (const sIndex& i : lists)
        EXPECT_EQ(i.box->currentIndex(), i.index) << i.box->objectName().toStdString();
    EXPECT_TRUE(m.sbImages->isChecked());
    EXPECT_FALSE(m.sbVideos->isChecked());
    EXPECT_FALSE(m.sbAudios->isChecked());

    for (QWidget* toggle : m.FilterSwitches)
        EXPECT_FALSE(static_cast<TToggleSwitch*>(toggle)->isChecked()) << toggle->objectName().toStdString();
    QStringList presets;
    for (int i = 0; i < m.cobFilenameWildcards->count(); ++i)
        presets << m.cobFilenameWildcards->itemText(i);
    EXPECT_EQ(presets,
              QStringList({"*.*", "*.odt|*.txt|*.pdf|*.doc|*.docx|*.xls|*.xlsx|*.ppt|*.pptx|*.rtf",
                           "*.jp2|*.bmp|*.jpg|*.jpeg|*.jfif|*.png|*.tif|*.tiff|*.psd|*.gif|*.ico|*.tga|*.pcx|*.j2k|"
                           "*.heic|*.heif|*.avif",
                           "*.oga|*.wav|*.mp3|*.wma|*.m4a|*.aac|*.ac3|*.ogg|*.ape|*.flac|*.wv|*.mp2|*.opus",
                           "*.vob|*.mp4|*.mov|*.avi|*.mkv|*.wmv|*.flv|*.f4v|*.mpg|*.mpeg|*.divx|*.3gp|*.3g2|*.xvid|"
                           "*.mpeg|*.mpg|*.wmf|*.3gp|*.3g2|*.ts",
                           "*.iso|*.zip|*.rar|*.7z|*.bz|*.bz2|*.ace|*.arj|*.arc|*.cab|*.tar|*.gz|*.lzma|*.dmg|*.ar|"
                           "*.lzh|*.cb7|*.cbt|*.cbz|*.cbr"}));
    EXPECT_EQ(m.cobFilenameWildcards->currentIndex(), 0);
    EXPECT_EQ(m.cobFilenameWildcards->currentText(), QStringLiteral("*.*"));
    EXPECT_TRUE(m.mPathWildcards->toPlainText().isEmpty());
    EXPECT_EQ(m.leDateFrom->text(), QStringLiteral("2025/03/05"));
    EXPECT_EQ(m.leDateTo->text(), QStringLiteral("2025/03/05"));
    EXPECT_TRUE(m.mcMinMaxFileDate->isHidden());
    EXPECT_EQ(m.lFileSizeMin->text(), QStringLiteral("0"));
    EXPECT_EQ(m.lFileSizeMax->text(), QStringLiteral("100"));
    // The rows follow their boxes and switches.
    EXPECT_FALSE(m.eFileName->isEnabled());
    EXPECT_FALSE(m.leDateFrom->isEnabled());
    EXPECT_FALSE(m.cbPathWildcardsKeepTreeStruct->isEnabled());

    // From the menu entry the configuration is no profile's any more.
    m.cbDateFormat->setCurrentIndex(0);
    m.miScanConfigDefault->trigger();
    EXPECT_FALSE(profile0->isChecked());
    EXPECT_EQ(m.leDateFrom->text(), QStringLiteral("05/03/2025"));
}

} // namespace
