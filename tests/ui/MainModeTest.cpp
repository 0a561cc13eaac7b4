// The mode panel of the main window: the mode kept in the Tags of its
// pictures, the media kinds, the sensitivity slider's clicks, drags and
// presses, the hover zones, and the configuration each choice brings.

#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTableWidget>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/Lang.h"
#include "common/LogCapture.h"
#include "common/MainWindowTest.h"
#include "common/UserFolders.h"
#include "widgets/Shape.h"
#include "platform/Registry.h"
#include "startup/CommandLine.h"
#include "themes/ThemeFonts.h"
#include "themes/Themes.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"
#include "ui/SensibilitySlider.h"
#include "ui/TreeEx.h"
#include "widgets/PageControl.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

QImage Plain(QRgb color)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// The picture a label shows, as one pixel's colour (0: none).
QRgb Shown(const QLabel* label)
{
    const QPixmap pixmap = label->pixmap();
    return pixmap.isNull() ? 0 : pixmap.toImage().pixel(0, 0);
}

bool Lit(const QLabel* label)
{
    return !label->property("Transparent").toBool();
}

constexpr QRgb kChecked = 0xFF00FF00;
constexpr QRgb kUnchecked = 0xFFFF0000;
constexpr QRgb kFond = 0xFF0000FF;
constexpr QRgb kFondGrey = 0xFF808080;

class MainModeTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        gCommandLineParams = TCommandLineParams();
        // The mode labels are as wide as their texts: the program's own. The
        // window frees the language manager.
        lang = new TLang(dir.filePath(QStringLiteral("NoLang")), QStringLiteral("<Quenlowe>"));
        gLang = lang;
        ASSERT_TRUE(lang->SetLangSource(TLang::kLocalIfNotInDll));
    }
    void TearDown() override
    {
        if (gLang == lang) {
            delete lang;
            gLang = nullptr;
        }
    }

    // After the window's theme load, which replaces the pictures.
    static void Pictures()
    {
        gTheme.ModeChecked = std::make_unique<QImage>(Plain(kChecked));
        gTheme.ModeUnchecked = std::make_unique<QImage>(Plain(kUnchecked));
        gTheme.imFond = std::make_unique<QImage>(Plain(kFond));
        gTheme.imFondGrey = std::make_unique<QImage>(Plain(kFondGrey));
    }

    static QList<QLabel*> ModeImages(TfMain& m)
    {
        return {m.imModeFileX, m.imModeMediaSimilairContent, m.imModeMediaNotSimilairContent};
    }

    TLang* lang = nullptr;
};

TEST_F(MainModeTest, ModeClicksKeepExactlyOneModeAndTheirZones)
{
    struct sCase
    {
        const char* sender;
        int mode;
    };
    // Pictures and labels alike, each mode reached from another and again.
    const sCase cases[] = {{"imModeMediaSimilairContent", 1}, {"lModeMediaNotSimilarContent", 2},
                           {"lModeMediaNotSimilarContent", 2}, {"lModeFileX", 0},
                           {"imModeMediaNotSimilairContent", 2}, {"lModeMediaSimilarContent", 1},
                           {"imModeFileX", 0}, {"imModeFileX", 0}};
    TfMain m;
    m.show();
    Pictures();
    // From identical files, so that the first click changes the mode.
    m.SetScanMode(0);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.sender);
        auto* sender = m.findChild<QLabel*>(QString::fromLatin1(c.sender));
        ASSERT_NE(sender, nullptr);
        // The click goes where a pointer's would: to the topmost control
        // under the middle of the picture or label, never its lit zone.
        const QPoint middle = sender->mapTo(m.pMode, sender->rect().center());
        ASSERT_EQ(m.pMode->childAt(middle), sender);
        QTest::mouseClick(sender, Qt::LeftButton);
        EXPECT_EQ(m.GetScanMode(), c.mode);
        const QList<QLabel*> images = ModeImages(m);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(images[i]->property("Tag").toInt(), i == c.mode ? 1 : 0) << i;
            EXPECT_EQ(Shown(images[i]), i == c.mode ? kChecked : kUnchecked) << i;
        }
        EXPECT_EQ(Shown(m.imFond), c.mode == 0 ? kFondGrey : kFond);
        for (QLabel* zone : {m.lModeFileXRollover, m.lModeMediaSimilarContentRollover,
                             m.lModeMediaNotSimilarContentRollover})
            EXPECT_TRUE(zone->isVisibleTo(m.pMode));
        for (QLabel* zone : {m.lImagesRollover, m.lVideosRollover, m.lAudiosRollover})
            EXPECT_EQ(zone->isVisibleTo(m.pMode), c.mode != 0);
        EXPECT_EQ(m.lSensibilityRollover->isVisibleTo(m.pMode), c.mode == 1);
    }
}

TEST_F(MainModeTest, ClickOnTheCurrentModeStillRefreshes)
{
    TfMain m;
    m.show();
    m.SetScanMode(0);
    m.UpdateScanConfig();
    // A change no handler saw: the click on the mode shown brings it in line.
    m.cbAllFilesCRC->blockSignals(true);
    m.cbAllFilesCRC->setChecked(true);
    m.cbAllFilesCRC->blockSignals(false);
    m.cbFileSize->setEnabled(true);
    QTest::mouseClick(m.lModeFileX, Qt::LeftButton);
    EXPECT_EQ(m.GetScanMode(), 0);
    EXPECT_FALSE(m.cbFileSize->isEnabled());
}

TEST_F(MainModeTest, MediaRowsToggleTheirButton)
{
    TfMain m;
    m.show();
    struct sRow
    {
        QWidget* box;
        QWidget* label;
        QToolButton* button;
    };
    const sRow rows[] = {{m.pbImages, m.lImages, m.sbImages},
                         {m.pbVideos, m.lVideos, m.sbVideos},
                         {m.pbAudios, m.lAudios, m.sbAudios}};
    m.SetScanMode(1);
    for (const sRow& r : rows) {
        SCOPED_TRACE(r.button->objectName().toStdString());
        const bool before = r.button->isChecked();
        QTest::mouseClick(r.box, Qt::LeftButton);
        EXPECT_NE(r.button->isChecked(), before);
        QTest::mouseClick(r.label, Qt::LeftButton);
        EXPECT_EQ(r.button->isChecked(), before);
    }
    // In mode 0 the paint box still toggles, while the label is disabled.
    m.SetScanMode(0);
    m.UpdateScanConfig();
    const bool before = m.sbImages->isChecked();
    QTest::mouseClick(m.pbImages, Qt::LeftButton);
    EXPECT_NE(m.sbImages->isChecked(), before);
    EXPECT_FALSE(m.lImages->isEnabled());
    EXPECT_FALSE(m.sbImages->isEnabled());
}

TEST_F(MainModeTest, SensitivityByClickDragAndPress)
{
    TfMain m;
    m.show();
    TSensibilitySlider& s = *m.SensibilitySlider;
    QTest::mouseClick(m.pbSensibilityHigh, Qt::LeftButton);
    EXPECT_EQ(s.Position, 2);
    EXPECT_EQ(s.Level(), 4);
    EXPECT_EQ(m.sSensibilityCursor->y(), s.CursorTopAt(2));
    QTest::mouseClick(m.lSensibilityMin, Qt::LeftButton);
    EXPECT_EQ(s.Position, 6);
    QTest::mouseClick(m.lSensibilityMax, Qt::LeftButton);
    EXPECT_EQ(s.Position, 0);

    // Drags, in pMode's coordinates.
    const QRect bar = m.sSensibilityVert->geometry();
    struct sDrag
    {
        const char* name;
        Qt::MouseButtons buttons;
        int y;
        int from;
        int expected;
    };
    const int t4 = s.TickTops[4];
    const sDrag drags[] = {
        {"snaps from 2 above", Qt::LeftButton, t4 - 2, 0, 4},
        {"snaps from 2 below", Qt::LeftButton, t4 + 2, 0, 4},
        {"3 away stays", Qt::LeftButton, t4 + 3, 0, 0},
        {"right button only", Qt::RightButton, t4, 0, 0},
        {"above the bar", Qt::LeftButton, bar.top() - 1, 1, 1},
        {"below the bar", Qt::LeftButton, bar.top() + bar.height() + 1, 5, 5},
    };
    for (const sDrag& d : drags) {
        SCOPED_TRACE(d.name);
        s.SetPosition(d.from);
        m.sSensibilityCursor->move(m.sSensibilityCursor->x(), 0);
        m.sSensibilityCursorMouseMove(d.buttons, QPoint(bar.left(), d.y));
        EXPECT_EQ(s.Position, d.expected);
    }
    // A held left button over the cursor, as the event carries it.
    s.SetPosition(0);
    const QPoint onTick3 = m.sSensibilityCursor->mapFrom(m.pMode, QPoint(m.sSensibilityCursor->x() + 1, s.TickTops[3]));
    QMouseEvent move(QEvent::MouseMove, onTick3, m.sSensibilityCursor->mapToGlobal(onTick3), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m.sSensibilityCursor, &move);
    EXPECT_EQ(s.Position, 3);

    // Presses on the bar: one tick toward the press, never past the ends.
    struct sPress
    {
        int from;
        int dy; // from the current tick
        int expected;
    };
    const sPress presses[] = {{3, 40, 4}, {3, -40, 2}, {3, 0, 3}, {6, 5, 6}, {0, -5, 0}};
    for (const sPress& p : presses) {
        SCOPED_TRACE(p.from * 100 + p.dy);
        s.SetPosition(p.from);
        const QPoint inMode(bar.left() + 1, s.TickTops[static_cast<size_t>(p.from)] + p.dy);
        const QPoint onBar = m.sSensibilityVert->mapFrom(m.pMode, inMode);
        QTest::mousePress(m.sSensibilityVert, Qt::LeftButton, Qt::NoModifier, onBar);
        EXPECT_EQ(s.Position, p.expected);
        // The button goes up again: a held one would turn the next tests'
        // pointer moves into drags, which no hover follows.
        QTest::mouseRelease(m.sSensibilityVert, Qt::LeftButton, Qt::NoModifier, onBar);
    }
}

// One zone is lit, the one under the pointer: entering a zone or a control
// on it lights it alone, leaving both puts it out, and the background puts
// every zone out.
TEST_F(MainModeTest, HoverZones)
{
    TfMain m;
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    m.SetScanMode(1);
    m.imFondMouseEnter(nullptr);
    const auto lit = [&m] {
        QStringList names;
        for (QLabel* zone : m.RolloverLabels())
            if (Lit(zone))
                names << zone->objectName();
        return names;
    };
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    // The way the pointer takes, as the window hears it: each leave before
    // the enter that follows it; a step without a leave stands for one the
    // window missed.
    struct sStep
    {
        const char* what;
        QWidget* left; // null: none
        QWidget* entered;
        QStringList lit;
    };
    const sStep steps[] = {
        {"the images zone", nullptr, m.lImagesRollover, {"lImagesRollover"}},
        {"its picture on it", m.lImagesRollover, m.pbImages, {"lImagesRollover"}},
        {"back onto the zone", m.pbImages, m.lImagesRollover, {"lImagesRollover"}},
        {"its caption", m.lImagesRollover, m.lImages, {"lImagesRollover"}},
        {"the background", m.lImages, m.imFond, {}},
        {"the sensitivity bar", nullptr, m.sSensibilityVert, {"lSensibilityRollover"}},
        {"a mode's picture, the bar's leave missed", nullptr, m.imModeFileX, {"lModeFileXRollover"}},
        {"out of the window", m.imModeFileX, nullptr, {}},
        {"the slider's cursor", nullptr, m.sSensibilityCursor, {"lSensibilityRollover"}},
        {"out of the window again", m.sSensibilityCursor, nullptr, {}},
    };
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.left != nullptr)
            QApplication::sendEvent(step.left, &leave);
        if (step.entered != nullptr)
            QApplication::sendEvent(step.entered, &enter);
        EXPECT_EQ(lit(), step.lit);
    }

    // The pointer itself, row by row down the modes and off the panel.
    struct sMove
    {
        QWidget* over;
        QStringList lit;
    };
    const sMove moves[] = {
        {m.imModeFileX, {"lModeFileXRollover"}},
        {m.imModeMediaSimilairContent, {"lModeMediaSimilarContentRollover"}},
        {m.lModeMediaNotSimilarContent, {"lModeMediaNotSimilarContentRollover"}},
        {m.lModeFileX, {"lModeFileXRollover"}},
        {m.bStart, {}},
    };
    for (const sMove& move : moves) {
        SCOPED_TRACE(move.over->objectName().toStdString());
        QTest::mouseMove(move.over, move.over->rect().center());
        EXPECT_EQ(lit(), move.lit);
    }
}

TEST_F(MainModeTest, ConfigurationByMode)
{
    struct sCase
    {
        const char* name;
        int mode;
        int tick;
        bool sameContent;
        bool fileSizeEnabled;
    };
    const sCase cases[] = {
        {"identical, same content", 0, 3, true, false}, {"identical, no content", 0, 3, false, true},
        {"similar, top tick", 1, 0, false, false},      {"similar, other tick", 1, 1, true, true},
        {"by criteria, top tick", 2, 0, true, true},
    };
    TfMain m;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        m.SensibilitySlider->SetPosition(c.tick);
        m.SetScanMode(c.mode);
        m.cbAllFilesCRC->setChecked(c.sameContent);
        m.UpdateScanConfig();
        EXPECT_EQ(m.cbFileSize->isEnabled(), c.fileSizeEnabled);
        const bool media = c.mode != 0;
        EXPECT_EQ(m.pcCriteria->isTabVisible(m.pcCriteria->indexOf(m.tsFileX)), !media);
        for (QWidget* sheet : {m.tsImage, m.tsVideo, m.tsAudio})
            EXPECT_EQ(m.pcCriteria->isTabVisible(m.pcCriteria->indexOf(sheet)), media);
        for (QWidget* w : {static_cast<QWidget*>(m.lImages), static_cast<QWidget*>(m.sbVideos),
                           static_cast<QWidget*>(m.sbAudios)})
            EXPECT_EQ(w->isEnabled(), media) << w->objectName().toStdString();
        for (QWidget* w : {static_cast<QWidget*>(m.sSensibilityCursor), static_cast<QWidget*>(m.sSensibilityVert),
                           static_cast<QWidget*>(m.lSensibility), static_cast<QWidget*>(m.lSensibilityMax),
                           static_cast<QWidget*>(m.lSensibilityNormal), static_cast<QWidget*>(m.lSensibilityMin),
                           static_cast<QWidget*>(m.cbImageRotSym), static_cast<QWidget*>(m.cbImageNegative)})
            EXPECT_EQ(w->isEnabled(), c.mode == 1) << w->objectName().toStdString();
        // The paint boxes keep moving the slider in every mode.
        EXPECT_TRUE(m.pbSensibilityHigh->isEnabled());
    }
}

TEST_F(MainModeTest, IdenticalFilesBringsPropertiesForwardFromAMediaTab)
{
    TfMain m;
    m.SetScanMode(1);
    m.UpdateScanConfig();
    m.pcCriteria->setCurrentWidget(m.tsImage);
    m.SetScanMode(0);
    m.UpdateScanConfig();
    EXPECT_EQ(m.pcCriteria->currentWidget(), m.tsProperties);
    m.pcCriteria->setCurrentWidget(m.tsFileX);
    m.UpdateScanConfig();
    EXPECT_EQ(m.pcCriteria->currentWidget(), m.tsFileX);
}

TEST_F(MainModeTest, StartFollowsTheChoices)
{
    TfMain m;
    const QList<QCheckBox*> properties{m.cbFileName, m.cbFileExt,      m.cbFilePath,   m.cbFileDay,
                                       m.cbFileDateTime, m.cbFileSize, m.cbAllFilesCRC};
    for (QCheckBox* box : properties)
        box->setChecked(false);
    for (QToolButton* b : {m.sbImages, m.sbVideos, m.sbAudios})
        b->setChecked(false);
    m.SetScanMode(0);
    m.UpdateScanConfig();
    EXPECT_FALSE(m.bStart->isEnabled());
    // Same content is a state change: Start follows without a refresh.
    m.cbAllFilesCRC->setChecked(true);
    EXPECT_TRUE(m.bStart->isEnabled());
    // A disabled property still counts in mode 0.
    m.cbAllFilesCRC->setChecked(false);
    m.cbFileSize->setChecked(true);
    m.cbFileSize->setEnabled(false);
    EXPECT_TRUE(m.CanStartScan());
    // Media modes need a kind, whatever the properties say.
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        m.SetScanMode(mode);
        m.UpdateScanConfig();
        EXPECT_FALSE(m.bStart->isEnabled());
        m.sbAudios->setChecked(true);
        EXPECT_TRUE(m.bStart->isEnabled());
        m.sbAudios->setChecked(false);
        EXPECT_FALSE(m.bStart->isEnabled());
    }
}

// The search page's Tab stops, in order, are the controls that answer keys:
// the two tab bars (the arrows choose a page), the three mode rows (Up,
// Down, Home and End go from row to row as in the folder tree, Space,
// Return and Enter choose the row's mode), the three media buttons and
// Start (Space, Return and Enter), the sensitivity slider (the arrows go a
// level up or down, Home and End to either end), the file list (the arrows
// move its row) and the folders' pane (the arrows scroll it). Each shows
// the focus while it has it from the keyboard: a mode row and the slider
// with a frame around the whole row or slider. A greyed slider is no stop.
TEST_F(MainModeTest, TheSearchPagesTabStopsShowTheFocusAndAnswerTheirKeys)
{
    TfMain m;
    RecordMessages();
    // Drawn as a theme draws them: the tabs and Start show no focus of the
    // style's.
    for (TPageControl* tabs : {m.pcMain, m.pcConfig}) {
        tabs->OnDrawTab = [](TPageControl&, QPainter& canvas, int, const QRect& rect, bool active) {
            canvas.fillRect(rect, active ? QColor(20, 60, 140) : QColor(200, 210, 230));
        };
        tabs->SetOwnerDraw(true);
    }
    const int startPictures = gTheme.ilStart.Count();
    for (int i = startPictures; i < 4; ++i)
        gTheme.ilStart.Add(Plain(0xFF204080));
    m.resize(1200, 800);
    m.show();
    QApplication::setActiveWindow(&m);
    QApplication::processEvents();
    m.sgFiles->setRowCount(3);
    const auto key = [](QWidget* control, Qt::Key k) {
        QTest::keyClick(control, k);
        QApplication::processEvents();
    };
    // A key to the control with the focus, which it names.
    const auto keyTo = [&key](QWidget* control, Qt::Key k) {
        EXPECT_EQ(QApplication::focusWidget(), control) << k;
        key(QApplication::focusWidget(), k);
    };
    ASSERT_EQ(m.GetScanMode(), 1);
    const struct
    {
        const char* what;
        QWidget* control;
        std::function<void(QWidget*)> answers; // presses its keys and checks what they do
        QWidget* frameIn = nullptr;            // shows the focus with a frame of its own there
    } stops[] = {
        {"main tabs", m.pcMain->tabBar(),
         [&](QWidget* bar) {
             key(bar, Qt::Key_Right);
             EXPECT_EQ(m.pcMain->currentIndex(), 1);
             key(bar, Qt::Key_Left);
             EXPECT_EQ(m.pcMain->currentIndex(), 0);
         }},
        {"configuration tabs", m.pcConfig->tabBar(),
         [&](QWidget* bar) {
             key(bar, Qt::Key_Right);
             EXPECT_EQ(m.pcConfig->currentWidget(), m.tsCriteria);
             key(bar, Qt::Key_Left);
             EXPECT_EQ(m.pcConfig->currentWidget(), m.tsMode);
         }},
        {"identical files", m.lModeFileX,
         [&](QWidget* row) {
             keyTo(row, Qt::Key_Down);
             keyTo(m.lModeMediaSimilarContent, Qt::Key_End);
             keyTo(m.lModeMediaNotSimilarContent, Qt::Key_Down);
             keyTo(m.lModeMediaNotSimilarContent, Qt::Key_Home);
             keyTo(row, Qt::Key_Up);
             EXPECT_EQ(m.GetScanMode(), 1); // moving chooses nothing
             keyTo(row, Qt::Key_Space);
             EXPECT_EQ(m.GetScanMode(), 0);
             EXPECT_FALSE(m.sbImages->isEnabled());
             EXPECT_FALSE(m.sSensibilityVert->isEnabled());
             keyTo(row, Qt::Key_Down);
             keyTo(m.lModeMediaSimilarContent, Qt::Key_Return);
             EXPECT_EQ(m.GetScanMode(), 1);
             EXPECT_TRUE(m.sbImages->isEnabled());
             keyTo(m.lModeMediaSimilarContent, Qt::Key_Up);
         },
         m.pMode},
        {"similar media", m.lModeMediaSimilarContent,
         [&](QWidget* row) {
             keyTo(row, Qt::Key_Down);
             keyTo(m.lModeMediaNotSimilarContent, Qt::Key_Enter);
             EXPECT_EQ(m.GetScanMode(), 2);
             EXPECT_FALSE(m.sSensibilityVert->isEnabled());
             keyTo(m.lModeMediaNotSimilarContent, Qt::Key_Up);
             keyTo(row, Qt::Key_Space);
             EXPECT_EQ(m.GetScanMode(), 1);
             EXPECT_TRUE(m.sSensibilityVert->isEnabled());
         },
         m.pMode},
        {"sort by criteria", m.lModeMediaNotSimilarContent,
         [&](QWidget* row) {
             keyTo(row, Qt::Key_Space);
             EXPECT_EQ(m.GetScanMode(), 2);
             keyTo(row, Qt::Key_Up);
             keyTo(m.lModeMediaSimilarContent, Qt::Key_Space);
             EXPECT_EQ(m.GetScanMode(), 1);
             keyTo(m.lModeMediaSimilarContent, Qt::Key_Down);
         },
         m.pMode},
        {"images", m.sbImages, nullptr},
        {"videos", m.sbVideos, nullptr},
        {"audio", m.sbAudios, nullptr},
        {"sensitivity", m.sSensibilityVert,
         [&](QWidget* slider) {
             TSensibilitySlider& s = *m.SensibilitySlider;
             // Each key, then the tick it leaves the cursor on.
             const std::pair<Qt::Key, int> steps[] = {
                 {Qt::Key_Up, 2},  {Qt::Key_Home, 0}, {Qt::Key_Up, 0}, {Qt::Key_Down, 1},
                 {Qt::Key_End, 6}, {Qt::Key_Down, 6}, {Qt::Key_Up, 5},
             };
             for (const auto& [k, tick] : steps) {
                 keyTo(slider, k);
                 EXPECT_EQ(s.Position, tick) << k;
                 EXPECT_EQ(m.sSensibilityCursor->y(), s.CursorTopAt(tick)) << k;
             }
             // The level a search then takes.
             EXPECT_EQ(s.Level(), 1);
             s.SetPosition(3);
         },
         m.pMode},
        {"Start", m.bStart,
         [&](QWidget* start) {
             int clicks = 0;
             const QMetaObject::Connection counted =
                 QObject::connect(m.bStart, &QPushButton::clicked, [&clicks] { ++clicks; });
             for (const Qt::Key k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
                 key(start, k);
             QObject::disconnect(counted);
             EXPECT_EQ(clicks, 3);
         }},
        {"files", m.sgFiles,
         [&](QWidget* files) {
             m.sgFiles->setCurrentCell(0, 0);
             key(files, Qt::Key_Down);
             EXPECT_EQ(m.sgFiles->currentRow(), 1);
         }},
        {"folders", m.sbDirs,
         [&](QWidget* dirs) {
             // Lower than the tree's rows.
             m.sbDirs->resize(m.sbDirs->width(), 40);
             QApplication::processEvents();
             ASSERT_GT(m.sbDirs->verticalScrollBar()->maximum(), 0);
             // The keys move the tree's selection, which stays in sight.
             key(dirs, Qt::Key_Down);
             EXPECT_NE(m.TreeEx->GetSelected(), nullptr);
             key(dirs, Qt::Key_End);
             EXPECT_GT(m.sbDirs->verticalScrollBar()->value(), 0);
             key(dirs, Qt::Key_Home);
             EXPECT_LE(m.sbDirs->verticalScrollBar()->value(), TTreeEx::RowTop(0));
             m.TreeEx->ClearSelection();
         }},
    };
    // From the last stop, by the key.
    m.sbDirs->setFocus();
    key(m.sbDirs, Qt::Key_Tab);
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.what);
        ASSERT_EQ(QApplication::focusWidget(), stop.control);
        if (stop.answers) {
            stop.answers(stop.control);
        } else {
            auto* button = static_cast<QAbstractButton*>(stop.control);
            const bool down = button->isChecked();
            for (const Qt::Key k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
                key(button, k);
                EXPECT_NE(button->isChecked(), down) << k;
                key(button, Qt::Key_Space);
                EXPECT_EQ(button->isChecked(), down) << k;
            }
        }
        // What changes when the focus goes on is the focus shown: on the
        // control, or in a frame around what it stands for.
        ASSERT_EQ(QApplication::focusWidget(), stop.control);
        QWidget* shownOn = stop.control;
        QRect shown = stop.control->rect();
        if (stop.frameIn != nullptr) {
            QWidget* frame = nullptr;
            for (QWidget* child : stop.frameIn->findChildren<QWidget*>(QStringLiteral("FocusFrame"),
                                                                        Qt::FindDirectChildrenOnly))
                if (child->isVisible()) {
                    EXPECT_EQ(frame, nullptr) << "a second frame";
                    frame = child;
                }
            ASSERT_NE(frame, nullptr);
            shownOn = stop.frameIn;
            shown = frame->geometry();
            EXPECT_TRUE(shown.contains(stop.control->geometry()))
                << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height() << " / "
                << stop.control->x() << "," << stop.control->y() << " " << stop.control->width() << "x"
                << stop.control->height();
        }
        const QImage focused = shownOn->grab(shown).toImage();
        key(stop.control, Qt::Key_Tab);
        EXPECT_NE(shownOn->grab(shown).toImage(), focused);
    }
    // Round again: nothing else on the page takes the focus.
    EXPECT_EQ(QApplication::focusWidget(), m.pcMain->tabBar());
    // The rows' frames: each around its mode's picture and label.
    for (const auto& [picture, label] : {std::pair{m.imModeFileX, m.lModeFileX},
                                         std::pair{m.imModeMediaSimilairContent, m.lModeMediaSimilarContent},
                                         std::pair{m.imModeMediaNotSimilairContent, m.lModeMediaNotSimilarContent}}) {
        label->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QRect frame;
        for (QWidget* child : m.pMode->findChildren<QWidget*>(QStringLiteral("FocusFrame"), Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                frame = child->geometry();
        EXPECT_TRUE(frame.contains(picture->geometry()) && frame.contains(label->geometry()))
            << label->objectName().toStdString();
    }
    // Sorting by criteria greys the slider, which the focus then passes.
    m.lModeMediaNotSimilarContent->setFocus(Qt::TabFocusReason);
    key(m.lModeMediaNotSimilarContent, Qt::Key_Space);
    m.sbAudios->setFocus(Qt::TabFocusReason);
    key(m.sbAudios, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m.bStart);
    if (startPictures == 0)
        gTheme.ilStart.Clear();
}

// A click on a mode row in the window just shown gives the row the focus,
// which it shows at once: the arrows then take the frame from row to row,
// and Space chooses the row framed.
TEST_F(MainModeTest, AModeRowClickedShowsItsFocusAndTheArrowsMoveIt)
{
    TfMain m;
    RecordMessages();
    m.resize(1200, 800);
    m.show();
    QApplication::setActiveWindow(&m);
    QApplication::processEvents();
    ASSERT_EQ(m.GetScanMode(), 1);
    // The frame shown in the mode panel, or none.
    const auto frame = [&m] {
        QRect shown;
        for (QWidget* child : m.pMode->findChildren<QWidget*>(QStringLiteral("FocusFrame"), Qt::FindDirectChildrenOnly))
            if (child->isVisible())
                shown = child->geometry();
        return shown;
    };
    QTest::mouseClick(m.lModeFileX, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(m.GetScanMode(), 0);
    ASSERT_EQ(QApplication::focusWidget(), m.lModeFileX);
    EXPECT_TRUE(frame().contains(m.lModeFileX->geometry()));
    const std::pair<Qt::Key, QLabel*> steps[] = {{Qt::Key_Down, m.lModeMediaSimilarContent},
                                                 {Qt::Key_Down, m.lModeMediaNotSimilarContent},
                                                 {Qt::Key_Up, m.lModeMediaSimilarContent}};
    for (const auto& [k, row] : steps) {
        QTest::keyClick(QApplication::focusWidget(), k);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), row) << k;
        EXPECT_TRUE(frame().contains(row->geometry())) << k;
    }
    QTest::keyClick(m.lModeMediaSimilarContent, Qt::Key_Space);
    EXPECT_EQ(m.GetScanMode(), 1);
}

} // namespace
