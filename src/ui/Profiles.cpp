#include "ui/Profiles.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

#include "app/Lang.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/Registry.h"
#include "platform/RtlText.h"
#include "scan/OptionTable.h"
#include "scan/StoredOptions.h"
#include "ui/Main.h"
#include "ui/OptionBinders.h"
#include "ui/TreeEx.h"

namespace {

const QString kUnit = QStringLiteral("Profiles");
const QString kShortcutSuffix = QStringLiteral("[Ctrl+");
// Begins a line of the folders' list that names a folder left out.
const QChar kLeftOutMark = u'-';
// Begins a line of the folders' list that holds its name escaped. No
// folder's path begins with it (a path begins with "/", "smb://" or "#"), so
// no line of an older list does: such a list reads as it always did. A zero
// cannot stand for it: the settings store keeps a text up to its first zero.
const QChar kEscapedMark = u'\\';

// A name as a line of the list holds it: as it is, unless it holds a line
// end or begins with a "-" (which would read as the mark of a folder left
// out) or with the escape's mark; then the mark, followed by the name with a
// backslash doubled, a carriage return as "\r" and a line feed as "\n".
QString FolderNameLine(const QString& path)
{
    if (!path.startsWith(kLeftOutMark) && !path.startsWith(kEscapedMark) && !path.contains(u'\r')
        && !path.contains(u'\n'))
        return path;
    QString line = kEscapedMark;
    line.reserve(path.size() + 8);
    for (const QChar c : path) {
        if (c == u'\\' || c == u'\r' || c == u'\n') {
            line += u'\\';
            line += c == u'\r' ? QChar(u'r') : c == u'\n' ? QChar(u'n') : c;
        } else {
            line += c;
        }
    }
    return line;
}

// The name a line of the list holds: a line that begins with the escape's
// mark gives back each escaped character (a backslash before anything else,
// which no list written holds, stays as it is); any other line is the name.
QString FolderNameOfLine(QStringView line)
{
    if (!line.startsWith(kEscapedMark))
        return line.toString();
    QString name;
    name.reserve(line.size());
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QChar c = line[i];
        const QChar next = i + 1 < line.size() ? line[i + 1] : QChar();
        if (c != u'\\' || (next != u'\\' && next != u'r' && next != u'n')) {
            name += c;
            continue;
        }
        name += next == u'r' ? QChar(u'\r') : next == u'n' ? QChar(u'\n') : next;
        ++i;
    }
    return name;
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
    for (const sOptionRow* e : ProfileRows()) {
        const sOptionValue v = ControlOptionValue(main, *e);
        values.push_back({QString::fromLatin1(e->name), v.isText, v.number, v.text});
    }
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
    // The profile is read into the window's options, then each option it
    // read is shown from them in the order of the load (a control's handler
    // runs as its state changes); a value missing or damaged shows its
    // default, and every other value and the folders are shown.
    sSearchOptions options = main.SearchOptionsFromControls();
    std::vector<std::pair<const sOptionRow*, bool>> read;
    std::optional<QString> folders;
    sProfileLoadFailure why;
    TStoredValueIssues issues;
    const bool failed = LoadProfileSearchOptions(
        name, options, &why,
        [&read](const sOptionRow& row, const sOptionValue&, bool defaulted) { read.emplace_back(&row, defaulted); },
        &folders, &issues);
    for (const auto& [row, defaulted] : read) {
        if (defaulted)
            ResetOptionControl(main, *row);
        else
            ShowOptionValue(main, *row, OptionValue(*row, options));
    }
    if (folders && main.TreeEx != nullptr)
        ApplyProfileFolders(*main.TreeEx, *folders);
    LogStoredValueIssues(kUnit, QStringLiteral("LoadProfile"), issues);
    if (!failed)
        return false;
    if (why.keyMissing)
        LogProfileNotLoaded(name, why);
    else if (main.miProfilesLoad != nullptr)
        UncheckProfileMenu(*main.miProfilesLoad);
    if (failure != nullptr)
        *failure = why;
    return true;
}

QString ProfileFoldersText(const TTreeEx& tree)
{
    QStringList folders;
    QStringList leftOut;
    tree.GetCheckedPaths(folders);
    tree.GetLeftOutPaths(leftOut);
    QString text;
    for (const QString& path : folders)
        text += FolderNameLine(path) + QStringLiteral("\r\n");
    for (const QString& path : leftOut)
        text += kLeftOutMark + FolderNameLine(path) + QStringLiteral("\r\n");
    return text;
}

void ApplyProfileFolders(TTreeEx& tree, const QString& text)
{
    QStringList folders;
    QStringList leftOut;
    // Split at the line ends themselves: a name that is not UTF-8 holds lone
    // surrogates, in which no regular expression matches.
    for (const QString& line : SplitLines(text)) {
        if (line.startsWith(kLeftOutMark))
            leftOut << FolderNameOfLine(QStringView(line).mid(1));
        else if (!line.isEmpty())
            folders << FolderNameOfLine(line);
    }
    tree.UncheckAll();
    tree.CheckSources(folders, leftOut);
}

QString ProfileValueCaption(const TfMain& main, const QString& value)
{
    const sOptionRow* row = FindOptionRow(eOptionStore::Profile, value);
    // A text as it is shown, without its accelerator and final colon.
    const auto plain = [](QString text) {
        text.remove(u'&');
        text.replace(u'\n', u' ');
        text = text.trimmed();
        if (text.endsWith(u':'))
            text.chop(1);
        return text.trimmed();
    };
    // The text of a control that shows one: a box, a label, a group or the
    // label that names it.
    const auto textOf = [&main, &plain](const char* name) {
        const QWidget* control = name != nullptr ? main.findChild<QWidget*>(QLatin1String(name)) : nullptr;
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(control))
            text = label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(control))
            text = button->text();
        else if (const auto* box = qobject_cast<const QGroupBox*>(control))
            text = box->title();
        for (const QLabel* label : main.findChildren<QLabel*>()) {
            if (control != nullptr && plain(text).isEmpty() && label->buddy() == control)
                text = label->text();
        }
        return plain(text);
    };
    const sOptionRow* first = row;
    for (int depth = 0; row != nullptr && depth < 4; ++depth) {
        if (row->kind == eOptionKind::Sensibility && main.lSensibility != nullptr)
            return plain(main.lSensibility->text());
        if (row->kind == eOptionKind::ScanMode)
            return plain(GetLangText(10506));
        // A media kind's button is labelled beside it.
        for (const char* name : {row->enabledBy, row->control}) {
            if (const QString text = textOf(name); !text.isEmpty())
                return text;
        }
        // An edit or a list belongs to the row that switches it on.
        row = row->needs != nullptr ? FindOptionRow(eOptionStore::Profile, QString::fromLatin1(row->needs)) : nullptr;
    }
    // The label that heads a filter's row: "l" and the control's name
    // without its kind.
    if (first != nullptr && first->control != nullptr) {
        QString heading = QLatin1String(first->control);
        while (!heading.isEmpty() && heading.front().isLower())
            heading.remove(0, 1);
        if (const auto* label = main.findChild<QLabel*>(u'l' + heading); label != nullptr && !plain(label->text()).isEmpty())
            return plain(label->text());
    }
    return value;
}

QString ProfileLoadFailureText(const TfMain& main, const QString& name, const sProfileLoadFailure& failure)
{
    if (failure.keyMissing)
        return GetLangText(12028);
    const sValueMismatch& m = failure.mismatch;
    QString held;
    if (m.heldKind == REG_DWORD) {
        held = QString::number(m.heldNumber);
    } else if (m.heldKind == REG_SZ || m.heldKind == REG_EXPAND_SZ) {
        // A line of a bounded length.
        constexpr qsizetype kShown = 40;
        QString text = m.heldText.left(kShown);
        for (QChar& c : text)
            if (c.category() == QChar::Other_Control)
                c = u' ';
        if (m.heldText.size() > kShown)
            text += QChar(0x2026);
        held = GetLangText1(12041, text);
    } else {
        held = GetLangText(m.heldKind == 0 ? 12043 : 12042);
    }
    const QString expected = m.textExpected    ? GetLangText(12040)
                             : m.rangeExpected ? GetLangText2(12038, QString::number(m.minimum), QString::number(m.maximum))
                                               : GetLangText(12039);
    // What is held, which may be any text, goes in last: nothing is put
    // into it.
    // The control in quotes, as the profile's name is.
    return GetLangText2(12029, name, u'"' + ProfileValueCaption(main, failure.value) + u'"') + u' '
           + GetLangText2(12037, expected, held);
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

void UncheckProfileMenu(QMenu& menu)
{
    if (QAction* checked = GetCheckedProfileMenuItem(menu))
        checked->setChecked(false);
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
