// The file grid under the source tree: the files of the selected node drawn
// in the tree's colours, its header row kept on top, and the file opened,
// shown in its folder or its properties shown, from a double click or the
// grid's menu.

#include <algorithm>

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "lib/LibGenCanvas.h"
#include "lib/LibGenPaths.h"
#include "widgets/PopupMenu.h"
#include "platform/DBusFileManager.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/Font.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/ShellOpen.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"
#include "themes/Themes.h"
#include "ui/DiskView.h"
#include "ui/Main.h"
#include "ui/TreeEx.h"

namespace {

const QString kUnit = QStringLiteral("Main");
constexpr int kRowHeight = 17;
constexpr int kColumnWidths[] = {171, 54, 76};

// What the shell answers for a start, as the program compares it: above 32
// the start succeeded; 2 the file is missing; 31 nothing is associated with
// it (no program took it).
constexpr unsigned kShellStarted = 42;
constexpr unsigned kShellFileNotFound = 2;
constexpr unsigned kShellNoAssociation = 31;

bool PathExists(const QString& path)
{
    return !path.isEmpty() && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// The folder of a file path; the path itself when it has no separator.
QString FolderOf(const QString& path)
{
    const qsizetype at = path.lastIndexOf(QChar(PathDelim));
    if (at < 0)
        return path;
    return at == 0 ? path.left(1) : path.left(at);
}

// The file opened with the desktop's program for its type.
unsigned ShellOpenFile(const QString& path)
{
    if (!PathExists(path))
        return kShellFileNotFound;
    return ShellOpener().OpenDocument(path) ? kShellStarted : kShellNoAssociation;
}

// The file manager's window on the file's folder with the file selected; the
// folder through the desktop when no file manager answers.
unsigned ShellShowInFolder(const QString& path)
{
    if (!PathExists(path))
        return kShellFileNotFound;
    if (FileManagerShowItem(LocalFileUrl(path)))
        return kShellStarted;
    return ShellOpener().OpenDocument(FolderOf(path)) ? kShellStarted : kShellNoAssociation;
}

void LogShellFailure(int line, const QString& function, const QString& details, unsigned code)
{
    LogAdd(kUnit, line, function, QStringLiteral("ShellExecute failed!"), eLogLevel::Warning,
           details + QStringLiteral("\r\nhInstance=") + QString::number(code));
}

// The header row, on top of the files: the grid's row 0, drawn as its cells
// are and kept in view while the files scroll; the user sizes the columns
// on it.
class TFilesGridHeader final : public QHeaderView
{
public:
    TFilesGridHeader(TfMain& main, QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent)
        , main_(main)
    {
    }

    QSize sizeHint() const override { return {QHeaderView::sizeHint().width(), kRowHeight}; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        painter->save();
        // Lines on every side of a header cell: its right and bottom edges.
        main_.sgFilesDrawCell(*painter, logicalIndex, 0, rect.adjusted(0, 0, -1, -1), false);
        painter->setPen(palette().color(QPalette::Mid));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->restore();
    }

private:
    TfMain& main_;
};

// The file rows' cells, a line between columns.
class TFilesGridDelegate final : public QStyledItemDelegate
{
public:
    TFilesGridDelegate(TfMain& main, QObject* parent)
        : QStyledItemDelegate(parent)
        , main_(main)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const QRect& rect = option.rect;
        main_.sgFilesDrawCell(*painter, index.column(), index.row(), rect.adjusted(0, 0, -1, 0),
                              option.state.testFlag(QStyle::State_Selected));
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->restore();
    }

private:
    TfMain& main_;
};

} // namespace

void TfMain::ConnectFilesGrid()
{
    QTableWidget& grid = *sgFiles;
    grid.setColumnCount(3);
    if (grid.rowCount() < 1)
        grid.setRowCount(1);
    auto* header = new TFilesGridHeader(*this, &grid);
    grid.setHorizontalHeader(header);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    for (int col = 0; col < 3; ++col)
        grid.setColumnWidth(col, kColumnWidths[col]);
    grid.verticalHeader()->hide();
    grid.verticalHeader()->setMinimumSectionSize(1);
    grid.verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid.setShowGrid(false);
    grid.setWordWrap(false);
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(QAbstractItemView::SingleSelection);
    grid.setItemDelegate(new TFilesGridDelegate(*this, &grid));
    // Row 0 is shown by the header above the files.
    grid.setRowHidden(0, true);
    SetFilesGridTexts();

    // Whoever changes the row count, the header rule follows.
    connect(grid.model(), &QAbstractItemModel::rowsInserted, this, [this] { FixFilesGridHeader(); });
    connect(grid.model(), &QAbstractItemModel::rowsRemoved, this, [this] { FixFilesGridHeader(); });
    connect(&grid, &QAbstractItemView::doubleClicked, this, [this] { sgFilesDblClick(); });
    grid.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        pmFilesPopup();
        // A menu without an item is not shown.
        if (miFilesOpen->isVisible())
            pmFiles->popup(sgFiles->viewport()->mapToGlobal(at));
    });
    connect(miFilesOpen, &QAction::triggered, this, [this] { miFilesOpenClick(); });
    connect(miFilesExplorer, &QAction::triggered, this, [this] { miFilesExplorerClick(); });
    connect(miFilesProperties, &QAction::triggered, this, [this] { miFilesPropertiesClick(); });
}

void TfMain::SetFilesGridTexts()
{
    const int ids[] = {11010, 11011, 11012};
    for (int col = 0; col < 3; ++col) {
        QTableWidgetItem* item = sgFiles->item(0, col);
        if (item == nullptr) {
            item = new QTableWidgetItem();
            sgFiles->setItem(0, col, item);
        }
        item->setText(GetLangText(ids[col]));
    }
    sgFiles->horizontalHeader()->viewport()->update();
    miFilesOpen->setText(GetLangText(11015));
    miFilesExplorer->setText(GetLangText(11201));
    miFilesProperties->setText(GetLangText(11202));
}

void TfMain::FixFilesGridHeader()
{
    QTableWidget& grid = *sgFiles;
    if (grid.rowCount() == 1)
        return;
    // The header row is fixed: never among the files, never current.
    grid.setRowHidden(0, true);
    if (grid.currentRow() < 1)
        grid.setCurrentCell(1, std::max(0, grid.currentColumn()));
}

void TfMain::sgFilesDrawCell(QPainter& canvas, int col, int row, const QRect& rect, bool selected)
{
    canvas.setFont(sgFiles->font());
    // The caption font's colour, unless the theme leaves the font's own.
    const TColor captionColor = gTheme.TreeExCaptionFont.Color;
    QColor text = captionColor == -1 ? sgFiles->palette().color(QPalette::Text) : ColorToQColor(captionColor);
    QColor back = ColorToQColor(gTheme.ColorTreeExCaptionBack);
    QRect fill = rect;
    if (row != 0) {
        if (selected) {
            text = ColorToQColor(gTheme.ColorTreeExCaptionSelectedFont);
            back = ColorToQColor(gTheme.ColorTreeExCaptionSelectedBack);
        }
        fill.adjust(0, 0, 0, 1);
    }
    canvas.fillRect(fill, back);

    const QTableWidgetItem* item = sgFiles->item(row, col);
    if (item == nullptr)
        return;
    const QString shown = EllipsizeText(canvas, rect.width() - 6, item->text(), true);
    canvas.setPen(text);
    canvas.drawText(rect.left() + 3, rect.top() + 1 + canvas.fontMetrics().ascent(), shown);
}

void TfMain::pmFilesPopup()
{
    const bool file = sgFiles->currentRow() > 0;
    miFilesOpen->setVisible(file);
    miFilesExplorer->setVisible(file);
    miFilesProperties->setVisible(file);
}

QString TfMain::GetSelectedFilePath() const
{
    const TTeDir* node = TreeEx != nullptr ? TreeEx->GetSelected() : nullptr;
    if (node == nullptr)
        return QString();
    const int row = sgFiles->currentRow();
    const QTableWidgetItem* item = row > 0 ? sgFiles->item(row, 0) : nullptr;
    if (item == nullptr)
        return QString();
    // The name as the folder holds it: the text shown may have replaced
    // bytes that are not UTF-8.
    const QVariant real = item->data(Qt::UserRole);
    const QString name = real.isValid() ? real.toString() : item->text();
    if (DiskView != nullptr && (node == DiskView->SearchHeading || node == DiskView->CompareHeading))
        return name;
    return JoinWithSeparator(node->GetFullPath(), name, QChar(PathDelim));
}

void TfMain::sgFilesDblClick()
{
    if (TreeEx == nullptr || TreeEx->GetSelected() == nullptr || sgFiles->currentRow() < 1)
        return;
    const QString path = GetSelectedFilePath();
    // A file gone from the disk tells nothing; one that no program opens
    // says so.
    if (!path.isEmpty() && ShellOpenFile(path) == kShellNoAssociation)
        ShowNoProgramToOpen(path);
}

void TfMain::miFilesOpenClick()
{
    const QString path = GetSelectedFilePath();
    if (path.isEmpty())
        return;
    const unsigned result = ShellOpenFile(path);
    if (result <= 32)
        LogShellFailure(__LINE__, QStringLiteral("miFilesOpenClick"), FileNameForLog(path), result);
    if (result == kShellNoAssociation)
        ShowNoProgramToOpen(path);
}

void TfMain::miFilesExplorerClick()
{
    const QString path = GetSelectedFilePath();
    if (path.isEmpty())
        return;
    const unsigned result = ShellShowInFolder(path);
    if (result <= 32)
        LogShellFailure(__LINE__, QStringLiteral("miFilesExplorerClick"), FileNameForLog(path), result);
    if (result == kShellNoAssociation)
        ShowNoProgramToOpen(FolderOf(path));
}

void TfMain::miFilesPropertiesClick()
{
    const QString path = GetSelectedFilePath();
    if (path.isEmpty())
        return;
    int error = ERROR_SUCCESS;
    if (!PathExists(path))
        error = GetLastError();
    else if (!FileManagerShowItemProperties(LocalFileUrl(path)))
        error = ERROR_NO_ASSOCIATION;
    if (error == ERROR_SUCCESS)
        return;
    LogAdd(kUnit, __LINE__, QStringLiteral("miFilesPropertiesClick"), QStringLiteral("ShellExecute failed!"),
           eLogLevel::Warning, FileNameForLog(path) + QStringLiteral("\r\nError=") + QString::number(error), error);
}
