// The criteria page of the main window: the rows that follow their boxes,
// the tolerance edits with their up-downs and units, the page's menu, the
// first showing in a media mode, the expert options whose change needs the
// cache cleared, and the wheel over the media tabs.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QToolButton>
#include <QWheelEvent>

#include "app/MsgDlg.h"
#include "common/LogCapture.h"
#include "common/MainWindowTest.h"
#include "common/UserFolders.h"
#include "widgets/PageControl.h"
#include "widgets/PopupMenu.h"
#include "platform/Registry.h"
#include "widgets/ToggleSwitch.h"
#include "scan/Scan.h"
#include "scan/ScanCriteria.h"
#include "scan/ScansManager.h"
#include "startup/CommandLine.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"
#include "ui/SensibilitySlider.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

class MainCriteriaTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        gCommandLineParams = TCommandLineParams();
        CriteriaFirstShowDone = false;
        SetMsgDlgHandler([this](const QString& text, int, int, int, QObject*) {
            asked.push_back(text);
            return mrNo;
        });
    }
    void TearDown() override
    {
        SetMsgDlgHandler({});
    }

    template <class T>
    static T* Named(const TfMain& m, const QString& name)
    {
        return m.findChild<T*>(name);
    }

    QStringList asked;
};

struct sRow
{
    const char* box;
    const char* follows; // space-separated, in the order they are set
    const char* stays = nullptr; // a control of the row that never follows
};

const sRow kRows[] = {
    {"cbFileName", "lFileName eFileName udFileName"},
    {"cbFileExt", "lFileExt eFileExt udFileExt"},
    {"cbFilePath", "lFilePath eFilePath udFilePath"},
    {"cbFileDay", "lFileDay eFileDay udFileDay lFileDateDays"},
    {"cbFileDateTime", "lFileDateTime eFileDateTime udFileDateTime cmbFileDateTime"},
    {"cbFileSize", "lFileSize eFileSize udFileSize cmbFileSize"},
    {"cbImageProportion", "lImageProportion udImageProportion eImageProportion"},
    {"cbImageDimension", "lImageDimension udImageDimension eImageDimension cmbImageDimension"},
    {"cbImageOrientation", "cmbImageOrientation"},
    {"cbImageMetadataDeviceName", "lImageMetadataDeviceName eImageMetadataDeviceName udImageMetadataDeviceName"},
    {"cbImageMetadataDay", "lImageMetadataDay eImageMetadataDay udImageMetadataDay lImageMetadataDateDays"},
    {"cbImageMetadataDateTime",
     "lImageMetadataDateTime eImageMetadataDateTime udImageMetadataDateTime cmbImageMetadataDateTime"},
    {"cbImageMetadataGPS", "lImageMetadataGPS eImageMetadataGPS udImageMetadataGPS cmbImageMetadataGPS"},
    {"cbVideoProportion", "lVideoProportion udVideoProportion eVideoProportion"},
    {"cbVideoDimension", "lVideoDimension udVideoDimension eVideoDimension cmbVideoDimension"},
    {"cbVideoFPS", "lVideoFPS eVideoFPS udVideoFPS"},
    {"cbVideoBitrate", "lVideoBitrate eVideoBitrate udVideoBitrate"},
    {"cbVideoDuration", "lVideoDuration eVideoDuration cmbVideoDuration", "udVideoDuration"},
    {"cbVideoOrientation", "cmbVideoOrientation"},
    {"cbAudioMetadataTitle", "udAudioMetadataTitle lAudioMetadataTitle eAudioMetadataTitle"},
    {"cbAudioMetadataAlbum", "udAudioMetadataAlbum lAudioMetadataAlbum eAudioMetadataAlbum"},
    {"cbAudioMetadataArtist", "udAudioMetadataArtist lAudioMetadataArtist eAudioMetadataArtist"},
    {"cbAudioMetadataGenre", "udAudioMetadataGenre lAudioMetadataGenre eAudioMetadataGenre"},
    {"cbAudioMetadataComment", "udAudioMetadataComment lAudioMetadataComment eAudioMetadataComment"},
    {"cbAudioMetadataYear", "eAudioMetadataYear lAudioMetadataYear udAudioMetadataYear lAudioMetadataYear2"},
    {"cbAudioSampleRate", "lAudioSampleRate udAudioSampleRate eAudioSampleRate"},
    {"cbAudioBitrate", "lAudioBitrate udAudioBitrate eAudioBitrate"},
    {"cbAudioDuration", "lAudioDuration eAudioDuration cmbAudioDuration", "udAudioDuration"},
};

QStringList Split(const char* names)
{
    return QString::fromLatin1(names).split(u' ', Qt::SkipEmptyParts);
}

TEST_F(MainCriteriaTest, EachRowFollowsItsBoxOnEveryChangeOfState)
{
    TfMain m;
    // The window starts with every criterion off and its row greyed.
    for (const sRow& row : kRows) {
        SCOPED_TRACE(row.box);
        auto* box = Named<QCheckBox>(m, QString::fromLatin1(row.box));
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isChecked());
        for (const QString& name : Split(row.follows)) {
            auto* control = Named<QWidget>(m, name);
            ASSERT_NE(control, nullptr) << name.toStdString();
            // In mode 0 the size row also follows the same-content option.
            EXPECT_FALSE(control->isEnabled()) << name.toStdString();
        }
    }
    EXPECT_TRUE(m.cbAllFilesCRC->isChecked());
    m.cbAllFilesCRC->setChecked(false);
    // A change made in code runs the handler as a click does.
    for (const sRow& row : kRows) {
        SCOPED_TRACE(row.box);
        auto* box = Named<QCheckBox>(m, QString::fromLatin1(row.box));
        QWidget* stays = row.stays != nullptr ? Named<QWidget>(m, QString::fromLatin1(row.stays)) : nullptr;
        for (const bool on : {true, false, true}) {
            if (on) {
                box->setChecked(true);
            } else {
                box->click();
            }
            for (const QString& name : Split(row.follows))
                EXPECT_EQ(Named<QWidget>(m, name)->isEnabled(), on) << name.toStdString() << " " << on;
            if (stays != nullptr) {
                EXPECT_TRUE(stays->isEnabled());
            }
        }
    }
}

TEST_F(MainCriteriaTest, PropertyRowsBringStartInLine)
{
    TfMain m;
    m.SetScanMode(0);
    m.cbAllFilesCRC->setChecked(false);
    EXPECT_FALSE(m.bStart->isEnabled());
    for (QCheckBox* box : {m.cbFileName, m.cbFileExt, m.cbFilePath, m.cbFileDay, m.cbFileDateTime, m.cbFileSize}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setChecked(true);
        EXPECT_TRUE(m.bStart->isEnabled());
        box->setChecked(false);
        EXPECT_FALSE(m.bStart->isEnabled());
    }
    // Same content leaves the size row greyed, checked or not.
    m.cbFileSize->setChecked(true);
    m.cbAllFilesCRC->setChecked(true);
    EXPECT_FALSE(m.cbFileSize->isEnabled());
    for (QWidget* w : {static_cast<QWidget*>(m.lFileSize), static_cast<QWidget*>(m.eFileSize),
                       static_cast<QWidget*>(m.udFileSize), static_cast<QWidget*>(m.cmbFileSize)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    m.cbAllFilesCRC->setChecked(false);
    EXPECT_TRUE(m.cbFileSize->isEnabled());
    EXPECT_TRUE(m.lFileSize->isEnabled());
}

TEST_F(MainCriteriaTest, RangesAndUnits)
{
    TfMain m;
    const std::pair<const char*, int> ranges[] = {
        {"udFileName", 10}, {"udFileExt", 10}, {"udFilePath", 10}, {"udFileDay", 99999999},
        {"udFileDateTime", 99999999}, {"udFileSize", 99999999}, {"udImageProportion", 100},
        {"udImageDimension", 99999999}, {"udImageMetadataDeviceName", 10}, {"udImageMetadataDay", 99999999},
        {"udImageMetadataDateTime", 99999999}, {"udImageMetadataGPS", 99999999}, {"udVideoProportion", 100},
        {"udVideoDimension", 99999999}, {"udVideoFPS", 100}, {"udVideoBitrate", 100},
        {"udVideoDuration", 99999999}, {"udAudioMetadataTitle", 10}, {"udAudioMetadataAlbum", 10},
        {"udAudioMetadataArtist", 10}, {"udAudioMetadataGenre", 10}, {"udAudioMetadataComment", 10},
        {"udAudioMetadataYear", 10}, {"udAudioSampleRate", 100}, {"udAudioBitrate", 100},
        {"udAudioDuration", 99999999},
    };
    for (const auto& [name, max] : ranges) {
        auto* upDown = Named<QSpinBox>(m, QString::fromLatin1(name));
        ASSERT_NE(upDown, nullptr) << name;
        EXPECT_EQ(upDown->minimum(), 0) << name;
        EXPECT_EQ(upDown->maximum(), max) << name;
    }
    struct sUnits
    {
        const char* name;
        const char* items;
        const char* chosen;
    };
    const sUnits units[] = {
        {"cmbFileDateTime", "ms s min h", "s"},
        {"cmbFileSize", "% B kB MB", "%"},
        {"cmbImageDimension", "% px", "%"},
        {"cmbImageMetadataDateTime", "s min h", "s"},
        {"cmbImageMetadataGPS", "m km", "km"},
        {"cmbVideoDimension", "% px", "%"},
        {"cmbVideoDuration", "% ms s min h", "s"},
        {"cmbAudioDuration", "% ms s min h", "s"},
    };
    for (const sUnits& u : units) {
        auto* box = Named<QComboBox>(m, QString::fromLatin1(u.name));
        ASSERT_NE(box, nullptr) << u.name;
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        EXPECT_EQ(items, Split(u.items)) << u.name;
        EXPECT_EQ(box->currentText(), QString::fromLatin1(u.chosen)) << u.name;
    }
}

TEST_F(MainCriteriaTest, TheEditAndItsUpDownGoTogether)
{
    TfMain m;
    m.show();
    m.cbImageProportion->setChecked(true);
    QLineEdit& edit = *m.eImageProportion;
    QSpinBox& upDown = *m.udImageProportion;
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("4x2"));
    // Digits only.
    EXPECT_EQ(edit.text(), QStringLiteral("42"));
    EXPECT_EQ(upDown.value(), 42);
    upDown.stepUp();
    EXPECT_EQ(edit.text(), QStringLiteral("43"));
    // Beyond the range: the up-down keeps its maximum, the edit shows it
    // once left.
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("150"));
    EXPECT_EQ(upDown.value(), 100);
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.text(), QStringLiteral("100"));
}

TEST_F(MainCriteriaTest, UnselectAllTakesOnlyTheActiveTab)
{
    TfMain m;
    m.SetScanMode(1);
    m.UpdateScanConfig();
    // The entry shows only on the criteria and filter pages.
    const std::pair<QWidget*, bool> pages[] = {{m.tsMode, false}, {m.tsCriteria, true}, {m.tsFilters, true}};
    for (const auto& [page, shown] : pages) {
        m.pcConfig->setCurrentWidget(page);
        m.pmSelectParams->popup(QPoint(0, 0));
        EXPECT_EQ(m.miCriteriaFiltersUnselectAll->isVisible(), shown) << page->objectName().toStdString();
        m.pmSelectParams->close();
    }

    const QList<QWidget*>* const lists[] = {&m.FilesPropertiesBoxes, &m.ImageCriteriaBoxes, &m.VideoCriteriaBoxes,
                                            &m.AudioCriteriaBoxes};
    const auto checkAll = [&] {
        for (const QList<QWidget*>* list : lists)
            for (QWidget* box : *list)
                static_cast<QCheckBox*>(box)->setChecked(true);
    };
    const auto checkedIn = [](const QList<QWidget*>& list) {
        int n = 0;
        for (QWidget* box : list)
            n += static_cast<QCheckBox*>(box)->isChecked() ? 1 : 0;
        return n;
    };
    struct sCase
    {
        QWidget* tab;
        const QList<QWidget*>* list;
    };
    const sCase cases[] = {{m.tsImage, &m.ImageCriteriaBoxes},
                           {m.tsVideo, &m.VideoCriteriaBoxes},
                           {m.tsAudio, &m.AudioCriteriaBoxes},
                           {m.tsProperties, &m.FilesPropertiesBoxes}};
    m.pcConfig->setCurrentWidget(m.tsCriteria);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.tab->objectName().toStdString());
        checkAll();
        m.pcCriteria->setCurrentWidget(c.tab);
        m.miCriteriaFiltersUnselectAll->trigger();
        for (const QList<QWidget*>* list : lists)
            EXPECT_EQ(checkedIn(*list), list == c.list ? 0 : list->size());
        // Each box went through its handler: its row is greyed.
        if (c.tab == m.tsImage) {
            EXPECT_FALSE(m.eImageMetadataGPS->isEnabled());
        }
    }
    EXPECT_EQ(m.ImageCriteriaBoxes.size(), 9);
    EXPECT_EQ(m.VideoCriteriaBoxes.size(), 7);
    EXPECT_EQ(m.AudioCriteriaBoxes.size(), 10);

    // Identical files: same content goes, and Start follows.
    m.SetScanMode(0);
    m.UpdateScanConfig();
    m.pcCriteria->setCurrentWidget(m.tsFileX);
    m.cbAllFilesCRC->setChecked(true);
    EXPECT_TRUE(m.bStart->isEnabled());
    m.miCriteriaFiltersUnselectAll->trigger();
    EXPECT_FALSE(m.cbAllFilesCRC->isChecked());
    EXPECT_FALSE(m.bStart->isEnabled());

    // The filters: every toggle off.
    ASSERT_EQ(m.FilterSwitches.size(), 4);
    for (QWidget* toggle : m.FilterSwitches)
        static_cast<TToggleSwitch*>(toggle)->setChecked(true);
    m.pcConfig->setCurrentWidget(m.tsFilters);
    m.miCriteriaFiltersUnselectAll->trigger();
    for (QWidget* toggle : m.FilterSwitches)
        EXPECT_FALSE(static_cast<TToggleSwitch*>(toggle)->isChecked()) << toggle->objectName().toStdString();

    // Elsewhere nothing changes.
    checkAll();
    m.pcConfig->setCurrentWidget(m.tsMode);
    m.miCriteriaFiltersUnselectAll->trigger();
    EXPECT_EQ(checkedIn(m.FilesPropertiesBoxes), m.FilesPropertiesBoxes.size());
}

TEST_F(MainCriteriaTest, FirstShowingInAMediaModeOpensTheFirstChosenKind)
{
    TfMain m;
    m.SetScanMode(0);
    m.show();
    m.pcConfig->setCurrentWidget(m.tsMode);
    // Identical files: nothing, and the first showing is still to come.
    m.pcConfig->setCurrentWidget(m.tsCriteria);
    EXPECT_EQ(m.pcCriteria->currentWidget(), m.tsProperties);
    EXPECT_FALSE(CriteriaFirstShowDone);

    m.pcConfig->setCurrentWidget(m.tsMode);
    m.SetScanMode(1);
    m.sbImages->setChecked(false);
    m.sbVideos->setChecked(true);
    m.sbAudios->setChecked(true);
    m.pcConfig->setCurrentWidget(m.tsCriteria);
    EXPECT_EQ(m.pcCriteria->currentWidget(), m.tsVideo);
    // Later showings keep the tab the user left.
    m.pcCriteria->setCurrentWidget(m.tsAudio);
    m.pcConfig->setCurrentWidget(m.tsMode);
    m.sbImages->setChecked(true);
    m.pcConfig->setCurrentWidget(m.tsCriteria);
    EXPECT_EQ(m.pcCriteria->currentWidget(), m.tsAudio);
}

TEST_F(MainCriteriaTest, FirstShowingWithNoKindChosenUsesItUp)
{
    TfMain m;
    m.SetScanMode(2);
    for (QToolButton* b : {m.sbImages, m.sbVideos, m.sbAudios})
        b->setChecked(false);
    m.pcCriteria->setCurrentWidget(m.tsProperties);
    m.tsCriteriaShow();
    EXPECT_TRUE(CriteriaFirstShowDone);
    EXPECT_EQ(m.pcCriteria->currentWidget(), m.tsProperties);
    m.sbAudios->setChecked(true);
    m.tsCriteriaShow();
    EXPECT_EQ(m.pcCriteria->currentWidget(), m.tsProperties);
}

// The entries of a function in the window's log.
int LoggedBy(const testutil::TLogCapture& log, const char* function)
{
    int n = 0;
    for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main")))
        n += e.function == QLatin1String(function) ? 1 : 0;
    return n;
}

TEST_F(MainCriteriaTest, BorderThicknessIsReadLeniently)
{
    struct sCase
    {
        const char* name;
        const char* onEnter;
        const char* typed;
        const char* shown;
        bool asks;
    };
    const sCase cases[] = {
        {"above 25 becomes 25, then asks", "0", "30", "0", true},
        {"25 again asks nothing", "25", "30", "25", false},
        {"empty on entering is 0", "", "", "0", false},
        {"not a number on entering is 0", "a", "0", "0", false},
        {"not a number becomes 0, then asks", "7", "x", "7", true},
        {"the same value asks nothing", "7", "07", "07", false},
        {"a new value, declined", "7", "12", "7", true},
    };
    TfMain m;
    m.show();
    m.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    m.pcMain->setCurrentWidget(m.tsParams);
    m.pcParams->setCurrentWidget(m.tsParamsExpert);
    QLineEdit& edit = *m.leImageMargin100Value;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        m.bStart->setFocus();
        edit.setText(QString::fromLatin1(c.onEnter));
        testutil::TLogCapture log;
        asked.clear();
        // Entering never raises, whatever the text.
        edit.setFocus();
        ASSERT_TRUE(edit.hasFocus());
        edit.setText(QString::fromLatin1(c.typed));
        QTest::keyRelease(&edit, Qt::Key_0);
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(asked.size(), c.asks ? 1 : 0);
        EXPECT_EQ(LoggedBy(log, "ClearCacheDbLite"), 0);
    }
}

TEST_F(MainCriteriaTest, ExpertChoicesNeedTheCacheCleared)
{
    TfMain m;
    for (QComboBox* box : {m.cbImageMargin100Mode, m.cbVideoAnalysisMode}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setCurrentIndex(0);
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(box, &in);
        asked.clear();
        // The same choice asks nothing.
        Q_EMIT box->activated(0);
        EXPECT_TRUE(asked.isEmpty());
        box->setCurrentIndex(1);
        Q_EMIT box->activated(1);
        EXPECT_EQ(asked.size(), 1);
        EXPECT_EQ(box->currentIndex(), 0);
    }
}

TEST_F(MainCriteriaTest, NoCacheClearingWhileASearchRuns)
{
    testutil::TLogCapture log;
    TfMain m;
    m.StartScan(0, false);
    // Still identifying: the window has not seen its end.
    ASSERT_EQ(ScansManager->GetScanCount(true), 1);
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(m.leImageMargin100Value, &in);
    m.leImageMargin100Value->setText(QStringLiteral("5"));
    QTest::keyRelease(m.leImageMargin100Value, Qt::Key_5);
    EXPECT_EQ(m.leImageMargin100Value->text(), QStringLiteral("0"));
    QApplication::sendEvent(m.cbVideoAnalysisMode, &in);
    m.cbVideoAnalysisMode->setCurrentIndex(1);
    Q_EMIT m.cbVideoAnalysisMode->activated(1);
    EXPECT_EQ(m.cbVideoAnalysisMode->currentIndex(), 0);
    EXPECT_TRUE(asked.isEmpty());
    int refused = 0;
    for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main")))
        refused += e.level == QLatin1String("Info") && e.description.contains(QLatin1String("search is running"));
    EXPECT_EQ(refused, 2);
}

// A wheel turn over the control, as the window system delivers it: to the
// control under the pointer, then to its parents while none takes it.
void Wheel(QWidget* over, int delta)
{
    const QPointF at(over->rect().center());
    QWheelEvent event(at, over->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    // As the test library does for keys: the event goes in spontaneous.
    qApp->notify(over, &event);
}

TEST_F(MainCriteriaTest, OneLinePerWheelNotch)
{
    TfMain m;
    m.show();
    m.SetScanMode(1);
    m.UpdateScanConfig();
    m.pcConfig->setCurrentWidget(m.tsCriteria);
    struct sBox
    {
        QScrollArea* box;
        QWidget* tab;
        QWidget* child;
    };
    const sBox boxes[] = {{m.sbCriteriaImage, m.tsImage, m.cbImageProportion},
                          {m.sbCriteriaVideo, m.tsVideo, m.cbVideoFPS},
                          {m.sbCriteriaAudio, m.tsAudio, m.cbAudioBitrate}};
    for (const sBox& b : boxes) {
        SCOPED_TRACE(b.box->objectName().toStdString());
        m.pcCriteria->setCurrentWidget(b.tab);
        // Taller than the page, so that it scrolls.
        b.box->widget()->resize(b.box->widget()->width(), 2000);
        QApplication::processEvents();
        QScrollBar& bar = *b.box->verticalScrollBar();
        ASSERT_GT(bar.maximum(), 10 * bar.singleStep());
        bar.setValue(0);
        const int line = bar.singleStep();
        QWidget* viewport = b.box->viewport();
        struct sTurn
        {
            QWidget* over;
            int delta;
            int lines; // from the top, after the turn
        };
        const sTurn turns[] = {
            {viewport, -120, 1},      // one notch down: one line, no more
            {b.child, -120, 2},       // over a box of the page, the same
            {viewport, -240, 4},      // a double notch: two lines
            {viewport, -40, 4},       // a touchpad: summed ...
            {viewport, -40, 4},
            {viewport, -40, 5},       // ... until a notch
            {viewport, -80, 5},
            {viewport, 40, 5},        // the other way starts again
            {viewport, 80, 4},
            {viewport, 120, 3},       // one notch up
        };
        for (const sTurn& t : turns) {
            Wheel(t.over, t.delta);
            EXPECT_EQ(bar.value(), t.lines * line) << t.delta;
        }
    }
}

// A criterion row set as the user does: its box ticked, the number typed
// into its edit, the unit chosen.
void SetRow(QCheckBox* box, QLineEdit* edit, int value, QComboBox* units = nullptr, const char* unit = nullptr)
{
    box->setChecked(true);
    edit->clear();
    QTest::keyClicks(edit, QString::number(value));
    if (units != nullptr)
        units->setCurrentIndex(units->findText(QString::fromLatin1(unit)));
}

std::vector<std::int64_t> Four(const sCriterionValue& v)
{
    return {v.Value, v.Unit, v.BaseValue, v.BaseUnit};
}

std::vector<std::int64_t> Four(const sCriterionValue64& v)
{
    return {v.Value, v.Unit, v.BaseValue, v.BaseUnit};
}

TEST_F(MainCriteriaTest, TheSearchReadsThePage)
{
    using TSet = std::function<void(TfMain&)>;
    using TGet = std::function<std::vector<std::int64_t>(const sCriteria&)>;
    struct sCase
    {
        const char* name;
        int mode;
        TSet set;
        TGet get;
        std::vector<std::int64_t> expected;
        const char* dumped; // the line of the criteria dump
    };
    const TGet dateTime = [](const sCriteria& c) { return Four(c.FileDateTime); };
    const TGet size = [](const sCriteria& c) { return Four(c.FileSize); };
    const TGet period = [](const sCriteria& c) { return Four(c.ImageMetadataDateTime); };
    const TGet gps = [](const sCriteria& c) { return Four(c.ImageMetadataGPS); };
    const sCase cases[] = {
        {"file datetime 2 min", 0,
         [](TfMain& m) { SetRow(m.cbFileDateTime, m.eFileDateTime, 2, m.cmbFileDateTime, "min"); }, dateTime,
         {2, 12, 120000, 10}, "\tSame datetime:true 120000\r\n"},
        {"file size 3 MB", 0, [](TfMain& m) { SetRow(m.cbFileSize, m.eFileSize, 3, m.cmbFileSize, "MB"); }, size,
         {3, 17, 3145728, 15}, "\tSame size:true 3145728\r\n"},
        {"a criterion off", 0,
         [](TfMain& m) {
             SetRow(m.cbFileDateTime, m.eFileDateTime, 2, m.cmbFileDateTime, "s");
             m.cbFileName->setChecked(false);
         },
         [](const sCriteria& c) { return std::vector<std::int64_t>{c.FileName}; }, {-1}, "\tSame filename:false\r\n"},
        {"video duration 2 min", 1,
         [](TfMain& m) { SetRow(m.cbVideoDuration, m.eVideoDuration, 2, m.cmbVideoDuration, "min"); },
         [](const sCriteria& c) { return Four(c.VideoDuration); }, {2, 10, 120000, 10},
         "\tSame duration:true 120000\r\n"},
        {"image period 2 h", 1,
         [](TfMain& m) { SetRow(m.cbImageMetadataDateTime, m.eImageMetadataDateTime, 2, m.cmbImageMetadataDateTime, "h"); },
         period, {2, 13, 7200, 11}, "\tSame period:true 7200\r\n"},
        {"image period 99999999 h saturates", 1,
         [](TfMain& m) {
             SetRow(m.cbImageMetadataDateTime, m.eImageMetadataDateTime, 99999999, m.cmbImageMetadataDateTime, "h");
         },
         period, {99999999, 13, 2147483647, 11}, "\tSame period:true 2147483647\r\n"},
        {"GPS 3 m", 2,
         [](TfMain& m) { SetRow(m.cbImageMetadataGPS, m.eImageMetadataGPS, 3, m.cmbImageMetadataGPS, "m"); }, gps,
         {3, 8, 3000, 7}, "\tSame position GPS:true 3000\r\n"},
        {"GPS 3 km", 2,
         [](TfMain& m) { SetRow(m.cbImageMetadataGPS, m.eImageMetadataGPS, 3, m.cmbImageMetadataGPS, "km"); }, gps,
         {3, 9, 3000000, 7}, "\tSame position GPS:true 3000000\r\n"},
        {"similar media on the top tick: no size", 1,
         [](TfMain& m) {
             m.SensibilitySlider->SetPosition(0);
             SetRow(m.cbFileSize, m.eFileSize, 3, m.cmbFileSize, "MB");
             SetRow(m.cbFileDay, m.eFileDay, 1);
         },
         [](const sCriteria& c) { return std::vector<std::int64_t>{c.FileSize.Value, c.FileDay}; }, {-1, 1},
         "\tSame size:false\r\n"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TLogCapture log;
        TfMain m;
        m.SetScanMode(c.mode);
        m.cbAllFilesCRC->setChecked(false);
        m.sbVideos->setChecked(true);
        c.set(m);
        m.UpdateScanConfig();
        m.StartScan(0, false);
        ASSERT_EQ(ScansManager->GetScanCount(true), 1);
        const sCriteria& criteria = ScansManager->GetScan(0)->Criteria;
        EXPECT_EQ(criteria.Mode, c.mode);
        EXPECT_EQ(c.get(criteria), c.expected);
        QString banner;
        for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main")))
            if (e.description == QLatin1String("Starting new scan"))
                banner = text;
        const qsizetype dump = banner.indexOf(QLatin1String("\r\nsCriteria:\r\n"));
        ASSERT_GE(dump, 0);
        EXPECT_TRUE(banner.indexOf(QLatin1String(c.dumped), dump) > dump) << banner.mid(dump).toStdString();
    }
}

} // namespace
