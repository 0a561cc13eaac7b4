// The option table against the window: each row's control is there, of a
// class its kind can show, with the row's list or range; and a window made
// on an empty store (the settings' defaults, then the criteria's reset)
// shows every row's default.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include "common/MainWindowTest.h"
#include "lib/LibClassPackedDate.h"
#include "lib/LibSpec.h"
#include "platform/RtlText.h"
#include "scan/OptionTable.h"
#include "startup/Settings.h"
#include "ui/Main.h"
#include "ui/SensibilitySlider.h"

namespace {

class OptionTableWindowTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override { gSettings.DefaultsApplied = false; }
    void TearDown() override { gSettings.DefaultsApplied = false; }
};

QString UpDownName(const char* editName)
{
    return QStringLiteral("ud") + QString::fromLatin1(editName + 1);
}

// What the control shows, as the row's store keeps it.
sOptionValue Shown(const TfMain& m, const sOptionRow& row)
{
    QWidget* control = m.findChild<QWidget*>(QLatin1String(row.control));
    sOptionValue v;
    switch (row.kind) {
    case eOptionKind::Flag:
        v.number = qobject_cast<QAbstractButton*>(control)->isChecked() ? 1 : 0;
        break;
    case eOptionKind::Index:
        v.number = qobject_cast<QComboBox*>(control)->currentIndex();
        break;
    case eOptionKind::Number:
        v.number = StrToInt(qobject_cast<QLineEdit*>(control)->text());
        break;
    case eOptionKind::UpDown:
    case eOptionKind::EditNumber:
        v.number = m.findChild<QSpinBox*>(UpDownName(row.control))->value();
        break;
    default:
        v.isText = true;
        if (auto* combo = qobject_cast<QComboBox*>(control))
            v.text = combo->currentText();
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
            v.text = memo->toPlainText();
        else
            v.text = qobject_cast<QLineEdit*>(control)->text();
        break;
    }
    return v;
}

} // namespace

TEST_F(OptionTableWindowTest, EachRowsControlIsThereWithTheRowsListOrRange)
{
    TfMain m;
    for (const sOptionRow& row : OptionRows()) {
        if (row.control == nullptr)
            continue;
        SCOPED_TRACE(row.name);
        QWidget* control = m.findChild<QWidget*>(QLatin1String(row.control));
        ASSERT_NE(control, nullptr);
        switch (row.kind) {
        case eOptionKind::Flag:
            EXPECT_NE(qobject_cast<QAbstractButton*>(control), nullptr);
            break;
        case eOptionKind::Index: {
            const auto* list = qobject_cast<QComboBox*>(control);
            ASSERT_NE(list, nullptr);
            // The thread list holds as many entries as the machine allows.
            if (qstrcmp(row.name, "NumMaxThreads") == 0)
                EXPECT_LE(list->count() - 1, row.maximum);
            else
                EXPECT_EQ(list->count() - 1, row.maximum);
            break;
        }
        case eOptionKind::Number:
            EXPECT_NE(qobject_cast<QLineEdit*>(control), nullptr);
            break;
        case eOptionKind::UpDown:
        case eOptionKind::EditNumber: {
            EXPECT_NE(qobject_cast<QLineEdit*>(control), nullptr);
            const auto* upDown = m.findChild<QSpinBox*>(UpDownName(row.control));
            ASSERT_NE(upDown, nullptr);
            EXPECT_EQ(upDown->minimum(), row.minimum);
            EXPECT_EQ(upDown->maximum(), row.maximum);
            break;
        }
        default:
            EXPECT_TRUE(qobject_cast<QLineEdit*>(control) != nullptr || qobject_cast<QComboBox*>(control) != nullptr
                        || qobject_cast<QPlainTextEdit*>(control) != nullptr);
            break;
        }
    }
}

TEST_F(OptionTableWindowTest, AWindowOnAnEmptyStoreShowsEveryDefault)
{
    TfMain m;
    const QDate today = QDate::currentDate();
    const QString date = TPackedDate(std::uint16_t(TPackedDate::Pack(today.year(), today.month(), today.day())))
                             .ToStr(m.cbDateFormat->currentIndex());
    for (const sOptionRow& row : OptionRows()) {
        if (row.control == nullptr)
            continue;
        SCOPED_TRACE(row.name);
        sOptionValue expected = DefaultOptionValue(row);
        if (row.computed == eOptionDefault::StorageFolder)
            expected.text = GetStorageDir();
        else if (row.computed == eOptionDefault::Today)
            expected.text = date;
        EXPECT_EQ(Shown(m, row), expected);
    }
    EXPECT_EQ(m.GetScanMode(), DefaultSearchOptions().Mode);
    ASSERT_NE(m.SensibilitySlider, nullptr);
    EXPECT_EQ(m.SensibilitySlider->Level(), DefaultSearchOptions().Sensibility);
}

TEST_F(OptionTableWindowTest, TheSearchTakesWhatEachControlShows)
{
    TfMain m;
    // Every control away from its default; the window's handlers may move
    // others as they follow.
    for (const sOptionRow& row : OptionRows()) {
        if (row.control == nullptr)
            continue;
        QWidget* control = m.findChild<QWidget*>(QLatin1String(row.control));
        switch (row.kind) {
        case eOptionKind::Flag: {
            auto* button = qobject_cast<QAbstractButton*>(control);
            button->setChecked(!button->isChecked());
            break;
        }
        case eOptionKind::Index: {
            auto* list = qobject_cast<QComboBox*>(control);
            list->setCurrentIndex(list->currentIndex() == list->count() - 1 ? 0 : list->count() - 1);
            break;
        }
        case eOptionKind::Number:
            qobject_cast<QLineEdit*>(control)->setText(QStringLiteral("7"));
            break;
        case eOptionKind::UpDown:
        case eOptionKind::EditNumber: {
            auto* upDown = m.findChild<QSpinBox*>(UpDownName(row.control));
            upDown->setValue(upDown->value() == 1 ? 2 : 1);
            break;
        }
        default:
            if (auto* combo = qobject_cast<QComboBox*>(control))
                combo->setEditText(QStringLiteral("a|b"));
            else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
                memo->setPlainText(QStringLiteral("a\nb"));
            else
                qobject_cast<QLineEdit*>(control)->setText(QStringLiteral("a|b"));
            break;
        }
    }
    // Identical files: the media kinds' labels are disabled.
    m.SetScanMode(0);
    m.UpdateScanConfig();
    const sSearchOptions o = m.SearchOptionsFromControls();
    int disabled = 0;
    for (const sOptionRow& row : OptionRows()) {
        if (row.control == nullptr || row.field == nullptr)
            continue;
        SCOPED_TRACE(row.name);
        sOptionValue shown = Shown(m, row);
        // A box whose control is disabled does not count.
        if (row.enabledBy != nullptr && !m.findChild<QWidget*>(QLatin1String(row.enabledBy))->isEnabled()) {
            shown.number = 0;
            ++disabled;
        }
        EXPECT_EQ(OptionValue(row, o), shown);
    }
    EXPECT_GT(disabled, 0);
    EXPECT_EQ(o.Mode, m.GetScanMode());
}

// Which boxes count is the option table's rule: in each mode, with the
// same-content box on and off and the slider at its top and below it, the
// window enables the controls the rule enables, and the search reads the
// boxes as the rule leaves them, so a profile searched without the window
// counts the same boxes.
TEST_F(OptionTableWindowTest, TheWindowEnablesTheControlsTheRuleEnables)
{
    TfMain m;
    ASSERT_NE(m.SensibilitySlider, nullptr);
    const auto isSameContent = [](const sOptionRow& row) { return qstrcmp(row.name, "cbAllFilesCRC") == 0; };
    int sizeBoxDisabled[3] = {0, 0, 0};
    for (int mode : {0, 1, 2}) {
        for (bool sameContent : {false, true}) {
            for (int tick : {0, 3}) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << ", same content " << sameContent << ", tick "
                                                << tick);
                m.SetScanMode(mode);
                // Every box that an enabled state decides is ticked.
                for (const sOptionRow& row : OptionRows()) {
                    if (row.enabledBy != nullptr && !isSameContent(row))
                        m.findChild<QAbstractButton*>(QLatin1String(row.control))->setChecked(true);
                }
                m.cbAllFilesCRC->setChecked(sameContent);
                m.SensibilitySlider->SetPosition(tick);
                // Moving the slider does not refresh the page by itself.
                m.UpdateScanConfig();
                const sSearchOptions o = m.SearchOptionsFromControls();
                for (const char* name : {"lImages", "lVideos", "lAudios", "sbImages", "sbVideos", "sbAudios",
                                         "cbFileSize", "cbFileName", "cbAllFilesCRC"}) {
                    EXPECT_EQ(m.findChild<QWidget*>(QLatin1String(name))->isEnabled(),
                              OptionControlEnabled(QLatin1String(name), o))
                        << name;
                }
                if (!m.cbFileSize->isEnabled())
                    ++sizeBoxDisabled[mode];
                sSearchOptions ticked = o;
                for (const sOptionRow& row : OptionRows()) {
                    if (row.enabledBy != nullptr && !isSameContent(row)) {
                        ASSERT_TRUE(SetOptionValue(row, sOptionValue{false, 1, QString()}, ticked));
                    }
                }
                ApplyEnablingRules(ticked);
                EXPECT_EQ(ticked, o);
            }
        }
    }
    // The size box goes with the same-content box in mode 0, at the top in
    // mode 1, never in mode 2.
    EXPECT_EQ(sizeBoxDisabled[0], 2);
    EXPECT_EQ(sizeBoxDisabled[1], 2);
    EXPECT_EQ(sizeBoxDisabled[2], 0);
}
