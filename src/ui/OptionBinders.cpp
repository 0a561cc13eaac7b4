#include "ui/OptionBinders.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStringList>

#include "lib/LibClassPackedDate.h"
#include "lib/LibSpec.h"
#include "platform/RtlExceptions.h"
#include "platform/RtlText.h"
#include "scan/OptionTable.h"
#include "ui/Main.h"
#include "ui/Profiles.h"
#include "ui/SensibilitySlider.h"
#include "ui/TreeEx.h"

namespace {

template <class T>
T* Control(const TfMain& main, const QString& name)
{
    T* control = main.findChild<T*>(name);
    if (control == nullptr)
        throw Exception(QStringLiteral("No control ") + name);
    return control;
}

// The up-down that holds an edit's number: "ud" in place of the leading "e".
QString UpDownName(const char* editName)
{
    return QStringLiteral("ud") + QString::fromLatin1(editName + 1);
}

QString TodayText(const TfMain& main)
{
    const QDate today = main.Today ? main.Today() : QDate::currentDate();
    return TPackedDate(std::uint16_t(TPackedDate::Pack(today.year(), today.month(), today.day())))
        .ToStr(main.cbDateFormat->currentIndex());
}

const QString kCrLf = QStringLiteral("\r\n");

// The index a list was given that it lacks, kept on the list while it shows
// no item.
const char* const kKeptIndex = "keptIndex";

// The list's index as its store keeps it: the item chosen, else the index
// it was given and lacks.
int ListIndex(const QComboBox& list)
{
    const int index = list.currentIndex();
    const QVariant kept = list.property(kKeptIndex);
    return index < 0 && kept.isValid() ? kept.toInt() : index;
}

} // namespace

sOptionValue ControlOptionValue(const TfMain& main, const sOptionRow& row)
{
    sOptionValue v;
    switch (row.kind) {
    case eOptionKind::ScanMode:
        v.number = main.GetScanMode();
        return v;
    case eOptionKind::Sensibility:
        v.number = main.SensibilitySlider != nullptr ? main.SensibilitySlider->Position : 0;
        return v;
    case eOptionKind::Folders: {
        v.isText = true;
        if (main.TreeEx != nullptr)
            v.text = ProfileFoldersText(*main.TreeEx);
        return v;
    }
    default:
        break;
    }
    const QString name = QLatin1String(row.control);
    switch (row.kind) {
    case eOptionKind::Flag:
        v.number = Control<QAbstractButton>(main, name)->isChecked() ? 1 : 0;
        break;
    case eOptionKind::Index:
        v.number = ListIndex(*Control<QComboBox>(main, name));
        break;
    case eOptionKind::UpDown:
        v.number = Control<QSpinBox>(main, UpDownName(row.control))->value();
        break;
    case eOptionKind::Number:
    case eOptionKind::EditNumber:
        v.number = StrToInt(Control<QLineEdit>(main, name)->text());
        break;
    default: {
        v.isText = true;
        QWidget* control = Control<QWidget>(main, name);
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            v.text = combo->currentText();
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
            v.text = memo->toPlainText();
            v.text.replace(kCrLf, QStringLiteral("\n"));
            v.text.replace(QLatin1Char('\n'), kCrLf);
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            v.text = edit->text();
        } else {
            throw Exception(QStringLiteral("No text control ") + name);
        }
        break;
    }
    }
    return v;
}

void ShowOptionValue(TfMain& main, const sOptionRow& row, const sOptionValue& value)
{
    switch (row.kind) {
    case eOptionKind::ScanMode:
        main.SetScanMode(value.number);
        return;
    case eOptionKind::Sensibility:
        // The slider ignores a tick it lacks.
        if (main.SensibilitySlider != nullptr)
            main.SensibilitySlider->SetPosition(value.number);
        return;
    case eOptionKind::Folders:
        return;
    default:
        break;
    }
    const QString name = QLatin1String(row.control);
    switch (row.kind) {
    case eOptionKind::Flag:
        Control<QAbstractButton>(main, name)->setChecked(value.number != 0);
        break;
    case eOptionKind::Index: {
        // An index the list lacks (a thread count within the row's range,
        // stored on a larger machine) leaves it without a selection and is
        // kept as it is: the save and the search read it back unchanged
        // until an item is chosen.
        auto* list = Control<QComboBox>(main, name);
        list->setCurrentIndex(value.number);
        list->setProperty(kKeptIndex, list->currentIndex() < 0 ? QVariant(value.number) : QVariant());
        break;
    }
    case eOptionKind::Number:
        Control<QLineEdit>(main, name)->setText(QString::number(value.number));
        break;
    case eOptionKind::UpDown:
    case eOptionKind::EditNumber: {
        QSpinBox* upDown = Control<QSpinBox>(main, UpDownName(row.control));
        // The up-down keeps within its range.
        upDown->setValue(value.number);
        QLineEdit* edit = Control<QLineEdit>(main, name);
        const QString shown = QString::number(upDown->value());
        if (edit->text() != shown)
            edit->setText(shown);
        break;
    }
    default: {
        QWidget* control = Control<QWidget>(main, name);
        if (auto* combo = qobject_cast<QComboBox*>(control))
            combo->setEditText(value.text);
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
            memo->setPlainText(QString(value.text).replace(kCrLf, QStringLiteral("\n")));
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(value.text);
        else
            throw Exception(QStringLiteral("No text control ") + name);
        break;
    }
    }
}

bool OptionControlCounts(const TfMain& main, const sOptionRow& row)
{
    if (row.enabledBy == nullptr)
        return true;
    const QWidget* enabledBy = main.findChild<QWidget*>(QLatin1String(row.enabledBy));
    return enabledBy == nullptr || enabledBy->isEnabled();
}

void ReadOptionField(const TfMain& main, const sOptionRow& row, sSearchOptions& options)
{
    QWidget* control = Control<QWidget>(main, QLatin1String(row.control));
    const TOptionRef field = row.field->ref(options);
    if (bool* const* flag = std::get_if<bool*>(&field)) {
        **flag = static_cast<QAbstractButton*>(control)->isChecked() && OptionControlCounts(main, row);
    } else if (std::int32_t* const* number = std::get_if<std::int32_t*>(&field)) {
        if (row.kind == eOptionKind::Index)
            **number = ListIndex(*static_cast<QComboBox*>(control));
        else
            **number = Control<QSpinBox>(main, UpDownName(row.control))->value();
    } else {
        QString& text = *std::get<QString*>(field);
        if (auto* combo = qobject_cast<QComboBox*>(control))
            text = combo->currentText();
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
            text = memo->toPlainText();
        else
            text = static_cast<QLineEdit*>(control)->text();
    }
}

void ResetOptionControl(TfMain& main, const sOptionRow& row)
{
    const sOptionValue d = DefaultOptionValue(row);
    // Every kind but a text shows its default as it shows a value read; a
    // text's default may be worked out when it is given.
    if (row.kind != eOptionKind::Text) {
        ShowOptionValue(main, row, d);
        return;
    }
    QWidget* control = Control<QWidget>(main, QLatin1String(row.control));
    if (row.computed == eOptionDefault::FilenamePresets) {
        auto* combo = static_cast<QComboBox*>(control);
        combo->clear();
        combo->addItems(TfMain::FilenameWildcardsPresets());
        combo->setCurrentIndex(0);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
        memo->setPlainText(d.text);
    } else {
        QString text = d.text;
        if (row.computed == eOptionDefault::Today)
            text = TodayText(main);
        else if (row.computed == eOptionDefault::StorageFolder)
            text = GetStorageDir();
        static_cast<QLineEdit*>(control)->setText(text);
    }
}
