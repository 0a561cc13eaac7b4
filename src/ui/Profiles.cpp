#include "ui/Profiles.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>

#include "app/Lang.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/Registry.h"
#include "platform/RtlExceptions.h"
#include "platform/RtlText.h"
#include "scan/OptionTable.h"
#include "scan/StoredOptions.h"
#include "ui/Main.h"
#include "ui/OptionBinders.h"
#include "ui/SensibilitySlider.h"
#include "ui/TreeEx.h"

namespace {

const QString kUnit = QStringLiteral("Profiles");
const QString kLoadDirs = QLatin1String(kProfileLoadDirs);
const QString kLoadPathsList = QLatin1String(kProfileLoadPathsList);
const QString kCrLf = QStringLiteral("\r\n");
const QString kShortcutSuffix = QStringLiteral("[Ctrl+");

// The up-down that holds an edit's number: "ud" in place of the leading "e".
QString UpDownName(const char* editName)
{
    return QStringLiteral("ud") + QString::fromLatin1(editName + 1);
}

template <class T>
T* Control(const TfMain& main, const QString& name)
{
    T* control = main.findChild<T*>(name);
    if (control == nullptr)
        throw Exception(QStringLiteral("No control ") + name);
    return control;
}

QString StoredText(const QString& text)
{
    QString lines = text;
    lines.replace(kCrLf, QStringLiteral("\n"));
    lines.replace(QLatin1Char('\n'), kCrLf);
    return lines;
}

void ApplyEntry(TfMain& main, TRegistry& reg, const sOptionRow& e)
{
    const QString name = QString::fromLatin1(e.name);
    switch (e.kind) {
    case eOptionKind::ScanMode: {
        const std::int32_t mode = ReadProfileNumber(reg, name);
        if (mode < 0 || mode > 2)
            throw sProfileBadValue{name, QStringLiteral("no scan mode ") + QString::number(mode)};
        main.SetScanMode(mode);
        break;
    }
    case eOptionKind::Sensibility: {
        const std::int32_t tick = ReadProfileNumber(reg, name);
        // The slider ignores a tick it lacks.
        if (main.SensibilitySlider != nullptr)
            main.SensibilitySlider->SetPosition(tick);
        break;
    }
    case eOptionKind::Flag:
        Control<QAbstractButton>(main, name)->setChecked(ReadProfileNumber(reg, name) != 0);
        break;
    case eOptionKind::Index: {
        QComboBox* list = Control<QComboBox>(main, name);
        const std::int32_t index = ReadProfileNumber(reg, name);
        if (index < 0 || index >= list->count())
            throw sProfileBadValue{name, QStringLiteral("no item ") + QString::number(index)
                                             + QStringLiteral(" in a list of ") + QString::number(list->count())};
        list->setCurrentIndex(index);
        break;
    }
    case eOptionKind::Number:
        Control<QLineEdit>(main, name)->setText(QString::number(ReadProfileNumber(reg, name)));
        break;
    case eOptionKind::UpDown:
    case eOptionKind::EditNumber: {
        const std::int32_t position = ReadProfileNumber(reg, name);
        QSpinBox* upDown = Control<QSpinBox>(main, UpDownName(e.name));
        // The up-down keeps within its range.
        upDown->setValue(position);
        QLineEdit* edit = Control<QLineEdit>(main, name);
        const QString shown = QString::number(upDown->value());
        if (edit->text() != shown)
            edit->setText(shown);
        break;
    }
    case eOptionKind::Text: {
        const QString text = ReadProfileText(reg, name);
        QWidget* control = Control<QWidget>(main, name);
        if (auto* combo = qobject_cast<QComboBox*>(control))
            combo->setEditText(text);
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
            memo->setPlainText(QString(text).replace(kCrLf, QStringLiteral("\n")));
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(text);
        else
            throw Exception(QStringLiteral("No text control ") + name);
        break;
    }
    case eOptionKind::Folders:
        break;
    }
}

sProfileValue ControlValue(const TfMain& main, const sOptionRow& e)
{
    sProfileValue v;
    v.name = QString::fromLatin1(e.name);
    switch (e.kind) {
    case eOptionKind::ScanMode:
        v.number = main.GetScanMode();
        break;
    case eOptionKind::Sensibility:
        v.number = main.SensibilitySlider != nullptr ? main.SensibilitySlider->Position : 0;
        break;
    case eOptionKind::Flag:
        v.number = Control<QAbstractButton>(main, v.name)->isChecked() ? 1 : 0;
        break;
    case eOptionKind::Index:
        v.number = Control<QComboBox>(main, v.name)->currentIndex();
        break;
    case eOptionKind::UpDown:
        v.number = Control<QSpinBox>(main, UpDownName(e.name))->value();
        break;
    case eOptionKind::Number:
    case eOptionKind::EditNumber:
        // An edit without a whole number stops the save here.
        v.number = StrToInt(Control<QLineEdit>(main, v.name)->text());
        break;
    case eOptionKind::Text: {
        v.isText = true;
        QWidget* control = Control<QWidget>(main, v.name);
        if (auto* combo = qobject_cast<QComboBox*>(control))
            v.text = combo->currentText();
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
            v.text = StoredText(memo->toPlainText());
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            v.text = edit->text();
        else
            throw Exception(QStringLiteral("No text control ") + v.name);
        break;
    }
    case eOptionKind::Folders: {
        v.isText = true;
        QStringList paths;
        if (main.TreeEx != nullptr)
            main.TreeEx->GetCheckedPaths(paths);
        for (const QString& path : paths)
            v.text += path + kCrLf;
        break;
    }
    }
    return v;
}

// Runs the window's configuration refresh when it goes, whatever way the load
// ends.
class TRefreshOnExit
{
public:
    explicit TRefreshOnExit(TfMain& main) : main_(main) {}
    ~TRefreshOnExit()
    {
        try {
            main_.UpdateScanConfig();
        } catch (const std::exception& e) {
            LogAdd(kUnit, __LINE__, QStringLiteral("LoadProfile"), e, eLogLevel::Error);
        }
    }
    TRefreshOnExit(const TRefreshOnExit&) = delete;
    TRefreshOnExit& operator=(const TRefreshOnExit&) = delete;

private:
    TfMain& main_;
};

} // namespace

TProfileValues ReadProfileControls(const TfMain& main)
{
    TProfileValues values;
    for (const sOptionRow* e : ProfileRows())
        values.push_back(ControlValue(main, *e));
    return values;
}

void SaveProfile(TfMain& main, const QString& name, std::optional<std::int32_t> loadDirs)
{
    if (name.isEmpty())
        return;
    WriteProfileValues(name, ReadProfileControls(main), loadDirs);
}

bool LoadProfile(TfMain& main, const QString& name, sProfileLoadFailure* failure)
{
    TRefreshOnExit refresh(main);
    sProfileLoadFailure why;
    TRegistry reg(KEY_READ);
    if (!OpenProfileKey(reg, name)) {
        why.keyMissing = true;
        why.reason = QStringLiteral("no such profile");
    } else {
        try {
            // The rows a profile saved before them lacks take their defaults.
            const std::vector<const sOptionRow*> rows = ProfileLoadRows();
            const std::size_t held = HeldRows(reg, rows);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (i < held)
                    ApplyEntry(main, reg, *rows[i]);
                else
                    ResetOptionControl(main, *rows[i]);
            }
            if (ReadProfileNumber(reg, kLoadDirs) != 0) {
                const QString list = ReadProfileText(reg, kLoadPathsList);
                QStringList paths;
                for (const QString& line : list.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
                    if (!line.isEmpty())
                        paths << line;
                }
                if (main.TreeEx != nullptr) {
                    main.TreeEx->UncheckAll();
                    main.TreeEx->CheckPaths(paths);
                }
            }
            return false;
        } catch (const sProfileBadValue& bad) {
            why.value = bad.value;
            why.reason = bad.reason;
        }
    }
    LogProfileNotLoaded(name, why);
    if (failure != nullptr)
        *failure = why;
    return true;
}

QString ProfileLoadFailureText(const QString& name, const sProfileLoadFailure& failure)
{
    return failure.keyMissing ? GetLangText(12028) : GetLangText2(12029, name, failure.value);
}

void CreateFirstProfile(TfMain& main)
{
    QStringList names;
    ListProfiles(names);
    if (!names.isEmpty())
        return;
    const QString first = QStringLiteral("Profile 0");
    SaveProfile(main, first, 0);
    SetDefaultProfile(first);
}

void BuildProfilesMenu(QMenu& menu, const std::function<void(QAction*)>& onClick)
{
    for (QAction* item : menu.actions()) {
        menu.removeAction(item);
        if (item->parent() == &menu)
            delete item;
    }
    for (QActionGroup* group : menu.findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly))
        delete group;

    QStringList names;
    ListProfiles(names);
    auto* group = new QActionGroup(&menu);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    int suffixed = 0;
    for (const QString& name : names) {
        QString caption = name;
        if (suffixed < 10)
            caption += QStringLiteral("   ") + kShortcutSuffix + QString::number(suffixed++) + QLatin1Char(']');
        auto* item = new QAction(caption, &menu);
        item->setData(name);
        item->setCheckable(true);
        // A caption's "&" is no mnemonic.
        item->setText(QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
        group->addAction(item);
        menu.addAction(item);
        QObject::connect(item, &QAction::triggered, &menu, [item, onClick] {
            if (onClick)
                onClick(item);
        });
    }
}

QString ExtractProfileName(const QString& caption)
{
    const qsizetype at = caption.indexOf(kShortcutSuffix);
    if (at < 0)
        return caption;
    qsizetype end = at;
    while (end > 0 && caption.at(end - 1).unicode() < 33)
        --end;
    return caption.left(end);
}

QString ProfileMenuItemName(const QAction& item)
{
    const QVariant data = item.data();
    if (data.isValid())
        return data.toString();
    return ExtractProfileName(QString(item.text()).replace(QStringLiteral("&&"), QStringLiteral("&")));
}

QAction* FindProfileMenuItem(const QMenu& menu, const QString& name)
{
    for (QAction* item : menu.actions()) {
        if (ProfileMenuItemName(*item) == name)
            return item;
    }
    return nullptr;
}

QAction* GetCheckedProfileMenuItem(const QMenu& menu)
{
    for (QAction* item : menu.actions()) {
        if (item->isCheckable() && item->isChecked())
            return item;
    }
    return nullptr;
}

QString GetCheckedProfileName(const QMenu& menu)
{
    const QAction* item = GetCheckedProfileMenuItem(menu);
    return item != nullptr ? ProfileMenuItemName(*item) : QString();
}

QAction* GetProfileMenuItem(const QMenu& menu, int index)
{
    const QList<QAction*> items = menu.actions();
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}
