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

} // namespace

void ResetOptionControl(TfMain& main, const sOptionRow& row)
{
    const sOptionValue d = DefaultOptionValue(row);
    switch (row.kind) {
    case eOptionKind::ScanMode:
        main.SetScanMode(DefaultSearchOptions().Mode);
        return;
    case eOptionKind::Sensibility:
        if (main.SensibilitySlider != nullptr)
            main.SensibilitySlider->SetPosition(d.number);
        return;
    case eOptionKind::Folders:
        return;
    default:
        break;
    }
    const QString name = QLatin1String(row.control);
    switch (row.kind) {
    case eOptionKind::Flag:
        Control<QAbstractButton>(main, name)->setChecked(d.number != 0);
        break;
    case eOptionKind::Index:
        Control<QComboBox>(main, name)->setCurrentIndex(d.number);
        break;
    case eOptionKind::Number:
        Control<QLineEdit>(main, name)->setText(QString::number(d.number));
        break;
    case eOptionKind::UpDown:
    case eOptionKind::EditNumber:
        Control<QSpinBox>(main, UpDownName(row.control))->setValue(d.number);
        break;
    default: {
        QWidget* control = Control<QWidget>(main, name);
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
        break;
    }
    }
}
