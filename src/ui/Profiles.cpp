#include "ui/Profiles.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QCollator>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>

#include "app/Lang.h"
#include "lib/LibSpec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/Registry.h"
#include "platform/RtlExceptions.h"
#include "platform/RtlText.h"
#include "scan/OptionTable.h"
#include "ui/Main.h"
#include "ui/SensibilitySlider.h"
#include "ui/TreeEx.h"

namespace {

const QString kUnit = QStringLiteral("Profiles");
const QString kDefaultProfile = QStringLiteral("DefaultProfile");
const QString kLoadDirs = QStringLiteral("LoadDirs");
const QString kLoadPathsList = QStringLiteral("LoadPathsList");
const QString kCrLf = QStringLiteral("\r\n");
const QString kShortcutSuffix = QStringLiteral("[Ctrl+");

// A profile's values, in the order a save writes them: the option table's
// rows of a profile.
std::vector<const sOptionRow*> Entries()
{
    std::vector<const sOptionRow*> entries;
    for (const sOptionRow& row : OptionRows()) {
        if (row.store == eOptionStore::Profile)
            entries.push_back(&row);
    }
    return entries;
}

// A load reads the video duration's tolerance before the codec box; the
// folders come last, after "LoadDirs".
std::vector<const sOptionRow*> LoadOrder()
{
    std::vector<const sOptionRow*> order;
    for (const sOptionRow* e : Entries()) {
        if (e->kind != eOptionKind::Folders)
            order.push_back(e);
    }
    const auto at = [&](const char* name) {
        return std::find_if(order.begin(), order.end(), [name](const sOptionRow* e) { return qstrcmp(e->name, name) == 0; });
    };
    const auto codec = at("cbVideoCodec");
    const auto duration = at("eVideoDuration");
    if (codec < duration)
        std::rotate(codec, duration, duration + 1);
    return order;
}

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

QString ProfileKey(const QString& name)
{
    return ProfilesKeyPath() + QLatin1Char('\\') + name;
}

// A key name holds no backslash, which separates the names of a path, and
// is not empty.
bool IsKeyName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('\\'));
}

QString Folded(const QString& name)
{
    return name.toCaseFolded();
}

// A value of the profile's key failed: where and why.
struct sBadValue
{
    QString value;
    QString reason;
};

QString TypeName(std::uint32_t kind)
{
    switch (kind) {
    case REG_NONE:
        return QStringLiteral("missing");
    case REG_SZ:
    case REG_EXPAND_SZ:
        return QStringLiteral("a text");
    case REG_DWORD:
        return QStringLiteral("an integer");
    case REG_QWORD:
        return QStringLiteral("a 64-bit integer");
    case REG_BINARY:
        return QStringLiteral("binary data");
    default:
        return QStringLiteral("of type ") + QString::number(kind);
    }
}

std::int32_t ReadNumber(TRegistry& reg, const QString& name)
{
    const std::uint32_t kind = reg.GetValueKind(name);
    if (kind != REG_DWORD)
        throw sBadValue{name, kind == REG_NONE ? QStringLiteral("missing")
                                               : QStringLiteral("an integer expected, ") + TypeName(kind) + QStringLiteral(" found")};
    return reg.ReadInteger(name);
}

// A missing text is the empty text.
QString ReadText(TRegistry& reg, const QString& name)
{
    const std::uint32_t kind = reg.GetValueKind(name);
    if (kind != REG_NONE && kind != REG_SZ && kind != REG_EXPAND_SZ)
        throw sBadValue{name, QStringLiteral("a text expected, ") + TypeName(kind) + QStringLiteral(" found")};
    return reg.ReadString(name);
}

void ApplyEntry(TfMain& main, TRegistry& reg, const sOptionRow& e)
{
    const QString name = QString::fromLatin1(e.name);
    switch (e.kind) {
    case eOptionKind::ScanMode: {
        const std::int32_t mode = ReadNumber(reg, name);
        if (mode < 0 || mode > 2)
            throw sBadValue{name, QStringLiteral("no scan mode ") + QString::number(mode)};
        main.SetScanMode(mode);
        break;
    }
    case eOptionKind::Sensibility: {
        const std::int32_t tick = ReadNumber(reg, name);
        // The slider ignores a tick it lacks.
        if (main.SensibilitySlider != nullptr)
            main.SensibilitySlider->SetPosition(tick);
        break;
    }
    case eOptionKind::Flag:
        Control<QAbstractButton>(main, name)->setChecked(ReadNumber(reg, name) != 0);
        break;
    case eOptionKind::Index: {
        QComboBox* list = Control<QComboBox>(main, name);
        const std::int32_t index = ReadNumber(reg, name);
        if (index < 0 || index >= list->count())
            throw sBadValue{name, QStringLiteral("no item ") + QString::number(index) + QStringLiteral(" in a list of ")
                                      + QString::number(list->count())};
        list->setCurrentIndex(index);
        break;
    }
    case eOptionKind::Number:
        Control<QLineEdit>(main, name)->setText(QString::number(ReadNumber(reg, name)));
        break;
    case eOptionKind::UpDown:
    case eOptionKind::EditNumber: {
        const std::int32_t position = ReadNumber(reg, name);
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
        const QString text = ReadText(reg, name);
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

void LogFailure(const QString& profile, const sProfileLoadFailure& f)
{
    LogAdd(kUnit, __LINE__, QStringLiteral("LoadProfile"), QStringLiteral("Profile not loaded"), eLogLevel::Warning,
           QStringLiteral("Profile=") + profile + QStringLiteral(" Value=") + f.value + QStringLiteral(" Reason=")
               + f.reason);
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

QString ProfilesKeyPath()
{
    return GetRegistryKeyPath() + QStringLiteral("\\Profiles");
}

QString ProfileStagingKeyPath()
{
    return GetRegistryKeyPath() + QStringLiteral("\\ProfileBeingSaved");
}

void ListProfiles(QStringList& list)
{
    list.clear();
    TRegistry reg(KEY_ALL_ACCESS);
    if (reg.OpenKey(ProfilesKeyPath(), true))
        list = reg.GetKeyNames();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(),
                     [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}

bool ProfileExists(const QString& name)
{
    QStringList names;
    ListProfiles(names);
    return names.contains(name, Qt::CaseSensitive);
}

bool SameProfileName(const QString& a, const QString& b)
{
    return Folded(a) == Folded(b);
}

bool ProfileNameTaken(const QString& name)
{
    QStringList names;
    ListProfiles(names);
    return std::any_of(names.begin(), names.end(), [&](const QString& n) { return SameProfileName(n, name); });
}

bool IsValidProfileName(const QString& name)
{
    if (name.trimmed().isEmpty() || !IsKeyName(name))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

std::optional<std::int32_t> ReadProfileLoadDirs(const QString& name)
{
    TRegistry reg(KEY_READ);
    if (!IsKeyName(name) || !reg.OpenKeyReadOnly(ProfileKey(name)) || reg.GetValueKind(kLoadDirs) != REG_DWORD)
        return std::nullopt;
    return reg.ReadInteger(kLoadDirs);
}

QString GetDefaultProfile(bool check)
{
    QString name;
    {
        TRegistry reg(KEY_READ);
        if (reg.OpenKeyReadOnly(ProfilesKeyPath())) {
            try {
                name = reg.ReadString(kDefaultProfile);
            } catch (const ERegistryException&) {
                name.clear(); // not a text: no default
            }
        }
    }
    if (check) {
        QStringList names;
        ListProfiles(names);
        const QString folded = Folded(name);
        const bool listed = !name.isEmpty() && std::any_of(names.begin(), names.end(), [&](const QString& n) {
            return Folded(n) == folded;
        });
        if (!listed)
            return names.isEmpty() ? QString() : names.first();
    }
    return name;
}

void SetDefaultProfile(const QString& name)
{
    TRegistry reg(KEY_ALL_ACCESS);
    if (!reg.OpenKey(ProfilesKeyPath(), true))
        throw ERegistryException(QStringLiteral("Failed to create key ") + ProfilesKeyPath());
    reg.WriteString(kDefaultProfile, name);
}

QString GetFirstProfile()
{
    QStringList names;
    ListProfiles(names);
    return names.isEmpty() ? QString() : names.first();
}

TProfileValues ReadProfileControls(const TfMain& main)
{
    TProfileValues values;
    for (const sOptionRow* e : Entries())
        values.push_back(ControlValue(main, *e));
    return values;
}

void WriteProfileValues(const QString& name, const TProfileValues& values, std::optional<std::int32_t> loadDirs)
{
    if (name.isEmpty())
        return;
    if (!IsKeyName(name))
        throw ERegistryException(QStringLiteral("A profile name cannot hold a backslash: ") + name);
    TRegistry reg(KEY_ALL_ACCESS);
    const QString staging = ProfileStagingKeyPath();
    const QString target = ProfileKey(name);
    if (!reg.OpenKey(ProfilesKeyPath(), true))
        throw ERegistryException(QStringLiteral("Failed to create key ") + ProfilesKeyPath());
    reg.CloseKey();
    reg.DeleteKey(staging);

    // The old key's values that this save does not write stay.
    struct sKept
    {
        QString name;
        std::uint32_t type;
        std::int64_t number;
        QString text;
        QByteArray data;
    };
    std::vector<sKept> kept;
    if (reg.OpenKeyReadOnly(target)) {
        QStringList written;
        for (const sProfileValue& v : values)
            written << Folded(v.name);
        if (loadDirs)
            written << Folded(kLoadDirs);
        for (const QString& valueName : reg.GetValueNames()) {
            if (written.contains(Folded(valueName)))
                continue;
            sKept k{valueName, reg.GetValueKind(valueName), 0, QString(), QByteArray()};
            if (k.type == REG_DWORD)
                k.number = reg.ReadInteger(valueName);
            else if (k.type == REG_QWORD)
                k.number = reg.ReadInt64(valueName);
            else if (k.type == REG_SZ || k.type == REG_EXPAND_SZ)
                k.text = reg.ReadString(valueName);
            else if (k.type == REG_BINARY)
                k.data = reg.ReadBinaryData(valueName);
            else
                continue;
            kept.push_back(std::move(k));
        }
        reg.CloseKey();
    }

    if (!reg.OpenKey(staging, true))
        throw ERegistryException(QStringLiteral("Failed to create key ") + staging);
    for (const sProfileValue& v : values) {
        if (v.isText)
            reg.WriteString(v.name, v.text);
        else
            reg.WriteInteger(v.name, v.number);
    }
    for (const sKept& k : kept) {
        switch (k.type) {
        case REG_DWORD:
            reg.WriteInteger(k.name, std::int32_t(k.number));
            break;
        case REG_QWORD:
            reg.WriteInt64(k.name, k.number);
            break;
        case REG_SZ:
            reg.WriteString(k.name, k.text);
            break;
        case REG_EXPAND_SZ:
            reg.WriteExpandString(k.name, k.text);
            break;
        default:
            reg.WriteBinaryData(k.name, k.data);
            break;
        }
    }
    if (loadDirs)
        reg.WriteInteger(kLoadDirs, *loadDirs);
    reg.CloseKey();
    if (!reg.MoveKey(staging, target))
        throw ERegistryException(QStringLiteral("Failed to store the profile ") + name);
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
    if (!IsKeyName(name) || !reg.OpenKeyReadOnly(ProfileKey(name))) {
        why.keyMissing = true;
        why.reason = QStringLiteral("no such profile");
    } else {
        try {
            for (const sOptionRow* e : LoadOrder())
                ApplyEntry(main, reg, *e);
            if (ReadNumber(reg, kLoadDirs) != 0) {
                const QString list = ReadText(reg, kLoadPathsList);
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
        } catch (const sBadValue& bad) {
            why.value = bad.value;
            why.reason = bad.reason;
        }
    }
    LogFailure(name, why);
    if (failure != nullptr)
        *failure = why;
    return true;
}

QString ProfileLoadFailureText(const QString& name, const sProfileLoadFailure& failure)
{
    return failure.keyMissing ? GetLangText(12028) : GetLangText2(12029, name, failure.value);
}

bool DeleteProfile(const QString& name)
{
    TRegistry reg(KEY_ALL_ACCESS);
    const bool deleted = IsKeyName(name) && reg.DeleteKey(ProfileKey(name));
    if (!deleted)
        LogAdd(kUnit, __LINE__, QStringLiteral("DeleteProfile"), QStringLiteral("Profile not deleted"),
               eLogLevel::Warning, QStringLiteral("Profile=") + name);
    return !deleted;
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

bool DeleteUnfinishedProfileSave()
{
    TRegistry reg(KEY_ALL_ACCESS);
    const bool found = reg.DeleteKey(ProfileStagingKeyPath());
    if (found)
        LogAdd(kUnit, __LINE__, QStringLiteral("DeleteUnfinishedProfileSave"),
               QStringLiteral("A profile save cut short was dropped"), eLogLevel::Warning);
    return found;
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
