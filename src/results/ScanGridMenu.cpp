#include "results/ScanGridMenu.h"

#include <algorithm>
#include <string>

#include <tuple>

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QPixmap>

#include "app/Lang.h"
#include "widgets/LibClassMediaPlayer.h"
#include "widgets/DrawGrid.h"
#include "widgets/PopupMenu.h"
#include "platform/ImageList.h"
#include "results/ScanGridMenuHost.h"
#include "results/ScanResultsCommandStates.h"

namespace {

enum eKind : std::uint8_t { Item, Separator, Submenu, Switch, Radio, SelectColours, HlColours };

// One row of the tree. Depth 0 is the top level; a row's parent is the
// nearest row above it one level up. OnCell: the command acts on the clicked
// cell. The grid gives the entries their commands.
struct sMenuRow
{
    const char* Name;
    int Depth;
    int TextId;
    const char* Suffix;
    int Picture;
    eKind Kind;
    int Radio;
    bool OnCell;
};

// clang-format off
const sMenuRow kMenu[] = {
    {"miOpen", 0, 11200, "", 29, Item, 0, true},
    {"miViewer", 0, 11213, "  [F10]", 42, Item, 0, true},
    {"miInternalPlayer", 0, 11217, "  [P]", 55, Item, 0, true},
    {"miExplorer", 0, 11201, "", 40, Item, 0, true},
    {"miShowProperties", 0, 11202, "", 39, Item, 0, true},
    {"miSeparatorItem", 0, 0, "", -1, Separator, 0, false},
    {"miRename", 0, 11205, "", 25, Item, 0, true},
    {"miLocate", 0, 11219, "  [Ctrl+F]", 24, Item, 0, false},
    {"miDeleteEmptyDirs", 0, 11510, "", 22, Item, 0, false},
    {"miSetMaster", 0, 11203, "", 41, Item, 0, true},
    {"miSeparatorSelection", 0, 0, "", -1, Separator, 0, false},
    {"miSelection", 0, 11220, "", 26, Submenu, 0, false},
    {"miSelOpen", 1, 11015, "  [Ctrl+O]", 29, Item, 0, false},
    {"miSelDelete", 1, 11250, "", 20, Submenu, 0, false},
    {"miSelDeleteFiles", 2, 11251, "  [DEL]", 21, Item, 0, false},
    {"miSelDeleteDirs", 2, 11252, "", 22, Item, 0, false},
    {"miSelCopyTo", 1, 11231, "", 30, Submenu, 0, false},
    {"miSelCopyToDir", 2, 11232, "  [Ctrl+C]", 56, Item, 0, false},
    {"miSelCopyToSubDirs", 2, 11234, "", 58, Item, 0, false},
    {"miSelCopyToDesktop", 2, 11235, "", 59, Item, 0, false},
    {"miSelMoveTo", 1, 11230, "", 31, Submenu, 0, false},
    {"miSelMoveToDir", 2, 11232, "  [Ctrl+M]", 56, Item, 0, false},
    {"miSelMoveToSubDirs", 2, 11234, "", 58, Item, 0, false},
    {"miSelMoveToDesktop", 2, 11235, "", 59, Item, 0, false},
    {"miSelMoveToStorage", 2, 11233, "  [Ctrl+Shift+M]", 57, Item, 0, false},
    {"miSelReplace", 1, 11480, "", 19, Submenu, 0, false},
    {"miReplaceBySymbolicLinks", 2, 11482, "", -1, Item, 0, false},
    {"miReplaceByHardLinks", 2, 11484, "", -1, Item, 0, false},
    {"miReplaceByShortcuts", 2, 11486, "", -1, Item, 0, false},
    {"miSelGoTo", 1, 11410, "", 18, Submenu, 0, false},
    {"miGotoPreviousItem", 2, 11413, "  [Ctrl+P]", 62, Item, 0, false},
    {"miGotoNextItem", 2, 11412, "  [Ctrl+N]", 63, Item, 0, false},
    {"miGotoPreviousGroup", 2, 11415, "  [Ctrl+Shift+P]", 64, Item, 0, false},
    {"miGotoNextGroup", 2, 11414, "  [Ctrl+Shift+N]", 65, Item, 0, false},
    {"miSimilarity", 1, 11520, "", 17, Submenu, 0, false},
    {"miForceAsNotSimilar", 2, 11522, "  [Ctrl+T]", -1, Item, 0, false},
    {"miCancelForceAsNotSimilar", 2, 11523, "", -1, Item, 0, false},
    {"miSetMasters", 1, 11204, "", 41, Item, 0, false},
    {"-", 1, 0, "", -1, Separator, 0, false},
    {"miCopyPaths", 1, 11207, "  [Ctrl+Z]", 53, Item, 0, false},
    {"miExport", 1, 11218, "", 28, Submenu, 0, false},
    {"miExportCsv", 2, 0, "", -1, Item, 0, false},
    {"miExportHtml", 2, 0, "", -1, Item, 0, false},
    {"miExportXml", 2, 0, "", -1, Item, 0, false},
    {"miExportJson", 2, 0, "", -1, Item, 0, false},
    {"miHide", 1, 11420, "", 35, Submenu, 0, false},
    {"miHideItems", 2, 11251, "  [Ctrl+H]", -1, Item, 0, false},
    {"miHideGroups", 2, 11421, "  [Ctrl+Shift+H]", -1, Item, 0, false},
    {"miBlacklist", 1, 11560, "", 66, Item, 0, false},
    {"miSelect", 0, 11400, "", 27, Submenu, 0, false},
    {"miSelectAssistant", 1, 11403, "  [Shift+S]", 49, Item, 0, false},
    {"miSelectAllExceptMaster", 1, 11226, "  [Ctrl+W]", 48, Item, 0, false},
    {"miSelectEntireGroups", 1, 11227, "  [Ctrl+Shift+A]", 50, Item, 0, false},
    {"miSelectSearchedFiles", 1, 11405, "", 52, Item, 0, false},
    {"miSelectInFault", 1, 11404, "", 51, Item, 0, false},
    {"miSelectHighlighted", 1, 11546, "", 14, Submenu, 0, false},
    {"miSelectHighlightedColor", 2, 11544, "", 0, SelectColours, 0, false},
    {"-", 2, 0, "", -1, Separator, 0, false},
    {"miSelectHighlightedAll", 2, 11548, " [Ctrl+*]", 12, Item, 0, false},
    {"-", 1, 0, "", -1, Separator, 0, false},
    {"miSelectAllItems", 1, 11221, "  [Ctrl+A]", 43, Item, 0, false},
    {"miUnselectAllItems", 1, 11225, "  [Ctrl+U]", 44, Item, 0, false},
    {"miReverseColumn", 1, 11222, "", 45, Item, 0, true},
    {"miReverseLine", 1, 11223, "", 46, Item, 0, true},
    {"miReverseAll", 1, 11224, "  [Ctrl+I]", 47, Item, 0, false},
    {"miHighlightSubgroups", 0, 11540, "", 14, Submenu, 0, false},
    {"miHlSamePath", 1, 10570, "", -1, Radio, 1, false},
    {"miHlSameName", 1, 10562, "", -1, Radio, 1, false},
    {"miHlSameExt", 1, 10564, "", -1, Radio, 1, false},
    {"miHlSameNameExt", 1, 10562, "", -1, Radio, 1, false},
    {"miHlSameDate", 1, 10566, "", -1, Radio, 1, false},
    {"miHlSameSize", 1, 10568, "", -1, Radio, 1, false},
    {"-", 1, 0, "", -1, Separator, 0, false},
    {"miHlSameContent", 1, 10534, "", -1, Radio, 1, false},
    {"miHlSameDimension", 1, 10514, "", -1, Radio, 1, false},
    {"miHlSameDuration", 1, 10630, "", -1, Radio, 1, false},
    {"miHlSameCodec", 1, 10632, "", -1, Radio, 1, false},
    {"miHlSameRate", 1, 10628, "", -1, Radio, 1, false},
    {"miHlSameBitrate", 1, 10634, "", -1, Radio, 1, false},
    {"-", 1, 0, "", -1, Separator, 0, false},
    {"miHlSelection", 1, 11220, "", -1, Submenu, 1, false},
    {"miHlSelectionColor", 2, 11544, "", 0, HlColours, 0, false},
    {"-", 1, 0, "", -1, Separator, 0, false},
    {"miHlGroup", 1, 11542, " [*]", 13, Item, 0, false},
    {"miHlCancel", 1, 124, " [/]", 15, Item, 0, false},
    {"miOrder", 0, 11120, "", 23, Submenu, 0, false},
    {"miOrderItems", 1, 11121, "", 60, Submenu, 0, false},
    {"miOrderItemsBySize", 2, 11130, "  [Ctrl+S]", -1, Radio, 1, false},
    {"miOrderItemsByDate", 2, 11131, "  [Ctrl+D]", -1, Radio, 1, false},
    {"miOrderItemsByExt", 2, 11136, "  [Ctrl+E]", -1, Radio, 1, false},
    {"miOrderItemsByPathName", 2, 11133, "  [Ctrl+J]", -1, Radio, 1, false},
    {"miOrderItemsByName", 2, 11134, "  [Ctrl+K]", -1, Radio, 1, false},
    {"miOrderItemsByDimensions", 2, 11135, "  [Ctrl+R]", -1, Radio, 1, false},
    {"miOrderItemsByDuration", 2, 11129, "", -1, Radio, 1, false},
    {"miOrderItemsByQuality", 2, 11132, "  [Ctrl+Q]", -1, Radio, 1, false},
    {"miOrderItemsByBitrate", 2, 11138, "", -1, Radio, 1, false},
    {"miOrderItemsByRate", 2, 11139, "", -1, Radio, 1, false},
    {"miOrderItemsByMetaDate", 2, 11149, "", -1, Radio, 1, false},
    {"miOrderItemsByDevice", 2, 11148, "", -1, Radio, 1, false},
    {"miOrderItemsByTitle", 2, 11145, "", -1, Radio, 1, false},
    {"miOrderItemsByAlbum", 2, 11146, "", -1, Radio, 1, false},
    {"miOrderItemsByArtist", 2, 11147, "", -1, Radio, 1, false},
    {"miOrderItemsByGenre", 2, 11151, "", -1, Radio, 1, false},
    {"miOrderItemsByYear", 2, 11150, "", -1, Radio, 1, false},
    {"-", 2, 0, "", -1, Separator, 0, false},
    {"miOrderItemsReverse", 2, 11137, "  [Ctrl+X]", -1, Item, 0, false},
    {"-", 2, 0, "", -1, Separator, 0, false},
    {"miOrderItemsAscending", 2, 12210, "  [Ctrl+ +]", -1, Radio, 2, false},
    {"miOrderItemsDescending", 2, 12212, "  [Ctrl+ -]", -1, Radio, 2, false},
    {"miOrderGroups", 1, 11122, "", 61, Submenu, 0, false},
    {"miOrderGroupsByCount", 2, 11140, "  [Ctrl+Shift+Q]", -1, Radio, 1, false},
    {"miOrderGroupsByVolume", 2, 11141, "  [Ctrl+Shift+V]", -1, Radio, 1, false},
    {"miOrderGroupsByMasterSize", 2, 11142, "  [Ctrl+Shift+S]", -1, Radio, 1, false},
    {"miOrderGroupsByMasterName", 2, 11128, "  [Ctrl+Shift+K]", -1, Radio, 1, false},
    {"miOrderGroupsByMediaType", 2, 11144, "  [Ctrl+Shift+E]", -1, Radio, 1, false},
    {"miOrderGroupsByDimensions", 2, 11135, "  [Ctrl+Shift+R]", -1, Radio, 1, false},
    {"miOrderGroupsByMetaDate", 2, 0, "", -1, Radio, 1, false},
    {"miOrderGroupsByDevice", 2, 0, "", -1, Radio, 1, false},
    {"miOrderGroupsByTitle", 2, 0, "", -1, Radio, 1, false},
    {"miOrderGroupsByAlbum", 2, 0, "", -1, Radio, 1, false},
    {"miOrderGroupsByArtist", 2, 0, "", -1, Radio, 1, false},
    {"miOrderGroupsByGenre", 2, 0, "", -1, Radio, 1, false},
    {"miOrderGroupsByYear", 2, 0, "", -1, Radio, 1, false},
    {"-", 2, 0, "", -1, Separator, 0, false},
    {"miOrderGroupsAscending", 2, 12210, "  [Ctrl+Shift+ +]", -1, Radio, 2, false},
    {"miOrderGroupsDescending", 2, 12212, "  [Ctrl+Shift+ -]", -1, Radio, 2, false},
    {"miSeparatorView", 0, 0, "", -1, Separator, 0, false},
    {"miPanel", 0, 11350, "", 54, Item, 0, false},
    {"miShowDegree", 0, 11521, "  [F2]", 33, Switch, 0, false},
    {"miShowSingleItems", 0, 11446, "  [F3]", 37, Switch, 0, false},
    {"miShowHidden", 0, 11440, "  [F4]", 34, Item, 0, false},
    {"miRefreshDisplay", 0, 11209, "  [F5]", 38, Item, 0, false},
    {"miFullScreen", 0, 11208, "  [F11]", 16, Item, 0, false},
};
// clang-format on

// The metadata entries of Order > Groups take the captions of these.
const std::pair<const char*, const char*> kCopiedCaptions[] = {
    {"miOrderGroupsByMetaDate", "miOrderItemsByMetaDate"}, {"miOrderGroupsByDevice", "miOrderItemsByDevice"},
    {"miOrderGroupsByTitle", "miOrderItemsByTitle"},       {"miOrderGroupsByAlbum", "miOrderItemsByAlbum"},
    {"miOrderGroupsByArtist", "miOrderItemsByArtist"},     {"miOrderGroupsByGenre", "miOrderItemsByGenre"},
    {"miOrderGroupsByYear", "miOrderItemsByYear"},
};

} // namespace

struct TScanGridMenu::sEntry
{
    const sMenuRow* Row;
    int Tag;
    TGridCommand Command;
};

TScanGridMenu::TScanGridMenu(IScanGridMenuHost& host)
    : QObject(&host.GridWidget())
    , host_(host)
    , menu_(new TPopupMenu(&host.GridWidget()))
{
    TDrawGrid& grid = host.GridWidget();
    menu_->setObjectName(QStringLiteral("pmGrid"));
    host.SetPopupMenu(menu_);
    // The parent of each depth while the rows go by, and the radio groups
    // of the current submenu.
    QMenu* parents[3] = {menu_, nullptr, nullptr};
    QActionGroup* radio[3] = {};
    int separators = 0;
    const auto add = [&](const sMenuRow& row, int tag, QAction* action, const std::string& name) {
        action->setObjectName(QString::fromStdString(name));
        action->setData(tag);
        byName_[name] = entries_.size();
        entries_.push_back(action);
        rows_.push_back({&row, tag, nullptr});
        const std::size_t index = rows_.size() - 1;
        if (row.Kind != Separator && row.Kind != Submenu)
            QObject::connect(action, &QAction::triggered, this, [this, index] { RunEntry(index); });
    };
    for (const sMenuRow& row : kMenu) {
        QMenu* parent = parents[row.Depth];
        if (row.Kind == SelectColours || row.Kind == HlColours) {
            for (int i = 0; i < 12; ++i)
                add(row, i, parent->addAction(QString()), row.Name + std::to_string(i));
            continue;
        }
        QAction* action = nullptr;
        std::string name = row.Name;
        if (row.Kind == Separator) {
            action = parent->addSeparator();
            if (name == "-")
                name = "-" + std::to_string(separators);
            ++separators;
        } else if (row.Kind == Submenu) {
            QMenu* sub = parent->addMenu(QString());
            sub->setObjectName(QString::fromStdString(name));
            action = sub->menuAction();
            parents[row.Depth + 1] = sub;
        } else if (name == "miShowDegree" && host.ShowDegreeEntry() != nullptr) {
            action = host.ShowDegreeEntry();
            parent->addAction(action);
        } else {
            action = parent->addAction(QString());
        }
        if (row.Kind == Switch)
            action->setCheckable(true);
        if (row.Radio > 0) {
            QActionGroup*& group = radio[row.Radio];
            if (group == nullptr || group->parent() != parent) {
                group = new QActionGroup(parent);
                group->setExclusive(true);
            }
            action->setCheckable(true);
            group->addAction(action);
        }
        if (name == "miOrderItemsDescending" || name == "miOrderGroupsDescending")
            action->setChecked(true);
        add(row, 0, action, name);
    }
    grid.installEventFilter(this);
    grid.viewport()->installEventFilter(this);
    SetMenuTexts();
}

TScanGridMenu::~TScanGridMenu() = default;

QAction* TScanGridMenu::Find(const std::string& name) const
{
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : entries_[it->second];
}

void TScanGridMenu::SetCommand(const std::string& name, TGridCommand command)
{
    const auto it = byName_.find(name);
    if (it != byName_.end())
        rows_[it->second].Command = std::move(command);
}

bool TScanGridMenu::HasCommand(const std::string& name) const
{
    const auto it = byName_.find(name);
    return it != byName_.end() && rows_[it->second].Command != nullptr;
}

void TScanGridMenu::SetImages(const TImageList* images)
{
    images_ = images;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const sMenuRow& row = *rows_[i].Row;
        const int picture = row.Kind == SelectColours || row.Kind == HlColours ? rows_[i].Tag : row.Picture;
        const bool shown = images_ != nullptr && picture >= 0 && picture < images_->Count();
        if (!shown)
            entries_[i]->setIcon(QIcon());
        else
            entries_[i]->setIcon(QIcon(QPixmap::fromImage(images_->Image(picture))));
        // The theme draws the same picture from the menu's list.
        entries_[i]->setProperty("ImageIndex", shown ? picture : -1);
        if (QMenu* menu = ParentMenu(*entries_[i]))
            SetMenuImages(*menu, images_);
    }
}

void TScanGridMenu::SetMenuTexts()
{
    host_.ApplyTheme();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const sMenuRow& row = *rows_[i].Row;
        if (row.Kind == Separator || row.TextId == 0)
            continue;
        QString caption;
        const int tag = rows_[i].Tag;
        if (row.Kind == SelectColours || row.Kind == HlColours) {
            caption = GetLangText1(11544, QString::number(tag));
            if (tag < 10)
                caption += (row.Kind == SelectColours ? QStringLiteral(" [Ctrl+%1]") : QStringLiteral(" [%1]")).arg(tag);
        } else if (row.TextId == 11523) {
            caption = GetLangText1(11523, QStringLiteral("\"") + GetLangText(11522) + QStringLiteral("\""));
        } else if (row.TextId == 11149) {
            caption = GetLangText(11149) + QStringLiteral(" (") + GetLangText(15950) + QLatin1Char(')');
        } else if (std::string(row.Name) == "miHlSameNameExt") {
            caption = GetLangText(10562) + QStringLiteral(" + ") + GetLangText(10564);
        } else if (std::string(row.Name) == "miHlSameRate") {
            caption = GetLangText(10628) + QStringLiteral(" | ") + GetLangText(10626);
        } else if (std::string(row.Name) == "miPanel") {
            caption = GetLangText(host_.GridWidget().ColWidth(0) == 10 ? 11352 : 11350);
        } else {
            caption = GetLangText(row.TextId) + QString::fromLatin1(row.Suffix);
        }
        entries_[i]->setText(caption);
    }
    for (const auto& [to, from] : kCopiedCaptions)
        Find(to)->setText(Find(from)->text());
    Find("miExportCsv")->setText(QStringLiteral("CSV…"));
    Find("miExportHtml")->setText(QStringLiteral("HTML…"));
    Find("miExportXml")->setText(QStringLiteral("XML…"));
    Find("miExportJson")->setText(QStringLiteral("JSON…"));
}

void TScanGridMenu::SetVisible(const char* name, bool on)
{
    Find(name)->setVisible(on);
}

void TScanGridMenu::SetEnabled(const char* name, bool on)
{
    Find(name)->setEnabled(on);
}

void TScanGridMenu::UpdateStates(int col, int row)
{
    host_.SetClickCell(col, row);
    const sGridCommandStates states =
        GridCommandStates(host_.Results(), host_.Search(), col, row, IsPairNeverSimilar);
    // The grid keeps the item of the cell the menu opened on (null: none).
    host_.SetClickCellItem(states.Item);
    for (const sGridCommandState& state : states.Visible)
        SetVisible(state.Name, state.On);

    // The switches' pictures.
    if (images_ != nullptr) {
        for (const auto& [name, checked, unchecked] :
             {std::tuple{"miShowSingleItems", 36, 37}, std::tuple{"miShowDegree", 32, 33}}) {
            QAction* action = Find(name);
            const int picture = action->isChecked() ? checked : unchecked;
            if (picture < images_->Count())
                action->setIcon(QIcon(QPixmap::fromImage(images_->Image(picture))));
        }
    }
    if (!states.DataCell)
        return;

    // Enabled states: the entries whose command is built, then those the
    // results turn off.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const sMenuRow& r = *rows_[i].Row;
        if (r.Kind != Separator && r.Kind != Submenu)
            entries_[i]->setEnabled(rows_[i].Command != nullptr);
        else
            entries_[i]->setEnabled(true);
    }
    for (const sGridCommandState& state : states.Enabled) {
        QAction* action = Find(state.Name);
        action->setEnabled(action->isEnabled() && state.On);
    }
}

bool TScanGridMenu::ResolveClickedItem()
{
    int clickCol = 0;
    int clickRow = 0;
    host_.GetClickCell(clickCol, clickRow);
    TScanItem* const clicked = host_.ClickCellItem();
    if (clicked == nullptr)
        return host_.GetItemAt(clickCol, clickRow) == nullptr;
    if (host_.GetItemAt(clickCol, clickRow) == clicked)
        return true;
    int col = -1;
    int row = -1;
    host_.GetCellOfItem(clicked, col, row);
    if (col < 1 || row < 1)
        return false;
    host_.SetClickCell(col, row);
    return true;
}

void TScanGridMenu::RunEntry(std::size_t index)
{
    const sEntry& entry = rows_[index];
    if (entry.Command == nullptr)
        return;
    if (entry.Row->OnCell && !ResolveClickedItem())
        return;
    // A copy: the command may replace the table's.
    const TGridCommand command = entry.Command;
    command(entry.Tag);
}

void TScanGridMenu::Run(const std::string& name)
{
    const auto it = byName_.find(name);
    if (it != byName_.end())
        RunEntry(it->second);
}
