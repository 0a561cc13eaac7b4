// The source tree's panel on the search page: the paint box that shows the
// tree and the scroll box around it hand the mouse and the wheel to the tree,
// and the tree's menu offers what the node under the pointer allows.

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "lib/LibGenInput.h"
#include "lib/LibGenPaths.h"
#include "lib/LibGenSystemFolders.h"
#include "widgets/PaintBox.h"
#include "widgets/PopupMenu.h"
#include "platform/DBusFileManager.h"
#include "platform/FileSystem.h"
#include "platform/ShellOpen.h"
#include "platform/SystemPath.h"
#include "results/ScanGridFileActions.h"
#include "startup/Settings.h"
#include "ui/AddServerName.h"
#include "ui/DiskView.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"
#include "ui/NetworkNodes.h"
#include "ui/TreeEx.h"

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// The kinds whose node names no folder to open: the computer, the network
// and its hosts, the portable devices and each device, the libraries
// heading and the two headings of files added by hand.
bool NamesNoFolder(std::int32_t kind)
{
    switch (kind) {
    case tenComputer:
    case tenNetwork:
    case tenServer:
    case tenDevicesPortable:
    case tenLibraries:
    case tenDevicePortable:
    case tenSearchFiles:
    case tenCompareFiles:
        return true;
    default:
        return false;
    }
}

QAction* SeparatorOf(const QMenu& menu)
{
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            return action;
    }
    return nullptr;
}

} // namespace

void TfMain::ConnectDirsPanel()
{
    // The rows light up under the pointer without a button held.
    pbDirs->setMouseTracking(true);

    struct sItem
    {
        QAction* item;
        int image; // in the menu pictures of the image-list form
        void (TfMain::*handler)();
    };
    const sItem items[] = {
        {miDirsOpenExplorer, 0, &TfMain::miDirsOpenExplorerClick},
        {miDirsAddFiles2List, 1, &TfMain::miDirsAddFiles2ListClick},
        {miDirsClearFiles2List, 2, &TfMain::miDirsClearFiles2ListClick},
        {miNetworkScan, 7, &TfMain::miNetworkScanClick},
        {miDirsAddHostName, 3, &TfMain::miDirsAddHostNameClick},
        {miRemoveHostName, 4, &TfMain::miRemoveHostNameClick},
        {miDirsUncheckAll, 5, &TfMain::miDirsUncheckAllClick},
        {miDirsReLoadTreeEx, 6, &TfMain::miDirsReLoadTreeExClick},
    };
    const TImageList* pictures = fFormMurvo != nullptr ? &fFormMurvo->ilPopupDirs : nullptr;
    for (const sItem& entry : items) {
        entry.item->setProperty("ImageIndex", entry.image);
        if (pictures != nullptr && pictures->Count() > entry.image)
            entry.item->setIcon(QIcon(QPixmap::fromImage(pictures->Image(entry.image))));
        connect(entry.item, &QAction::triggered, this, [this, handler = entry.handler] { (this->*handler)(); });
    }
}

bool TfMain::DirsPanelEvent(QObject* watched, QEvent* event)
{
    QWidget* const contents = sbDirs->widget();
    QWidget* const viewport = sbDirs->viewport();
    if (watched == sbDirs && event->type() == QEvent::KeyPress) {
        // The tree with the keyboard's focus: its moves, opening and ticks;
        // Tab and the window's keys go on.
        const auto& key = *static_cast<QKeyEvent*>(event);
        if ((key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0
            || TreeEx == nullptr || !TreeEx->KeyDown(key.key()))
            return false;
        event->accept();
        return true;
    }
    if (watched != pbDirs && watched != contents && watched != viewport)
        return false;

    switch (event->type()) {
    case QEvent::Resize: {
        // The scroll range is the paint box's extent, and the box beside the
        // rows fills the view.
        if (contents != nullptr) {
            const QSize size(std::max(pbDirs->x() + pbDirs->width(), viewport->width()),
                             std::max(pbDirs->y() + pbDirs->height(), viewport->height()));
            if (contents->size() != size)
                contents->resize(size);
        }
        return false;
    }
    case QEvent::ContextMenu: {
        const auto& menuEvent = *static_cast<QContextMenuEvent*>(event);
        pmDirsPopup(pbDirs->mapFromGlobal(menuEvent.globalPos()));
        pmDirs->popup(menuEvent.globalPos());
        return true;
    }
    case QEvent::Wheel: {
        if (watched != viewport)
            return false;
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (delta == 0)
            return false;
        for (int notches = TakeWheelNotches(dirsWheelRest_, delta); notches != 0;) {
            if (notches > 0) {
                sbDirsMouseWheelUp();
                --notches;
            } else {
                sbDirsMouseWheelDown();
                ++notches;
            }
        }
        event->accept();
        return true;
    }
    default:
        break;
    }

    if (watched == pbDirs) {
        switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            // Used up, so that it is no click beside the rows.
            const auto& mouse = *static_cast<QMouseEvent*>(event);
            pbDirsMouseUp(mouse.button(), mouse.modifiers(), mouse.position().toPoint());
            return true;
        }
        case QEvent::MouseMove: {
            const auto& mouse = *static_cast<QMouseEvent*>(event);
            pbDirsMouseMove(mouse.modifiers(), mouse.position().toPoint());
            return true;
        }
        case QEvent::MouseButtonDblClick:
            pbDirsDblClick(static_cast<QMouseEvent*>(event)->position().toPoint());
            return true;
        case QEvent::Leave:
            pbDirsMouseLeave();
            return false;
        case QEvent::ToolTip: {
            const auto& help = *static_cast<QHelpEvent*>(event);
            const QString hint = TreeEx != nullptr ? DirsNodeHint(TreeEx->NodeAt(help.pos().x(), help.pos().y()))
                                                   : QString();
            if (hint.isEmpty() || !HintsShown)
                QToolTip::hideText();
            else
                QToolTip::showText(help.globalPos(), hint, pbDirs);
            return true;
        }
        default:
            return false;
        }
    }
    // Beside the rows: a click of the left button.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        sbDirsClick();
        return true;
    }
    return false;
}

QString TfMain::DirsNodeHint(const TTeDir* node) const
{
    // A partly ticked folder: whether its own files are searched beside the
    // ticked folders inside it.
    if (TreeEx == nullptr || node == nullptr || !node->IsFolder() || node->Layout.Check != 2)
        return QString();
    return GetLangText(TreeEx->OwnFilesSearched(node) ? 18202 : 18203);
}

void TfMain::pbDirsMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& at)
{
    if (TreeEx != nullptr)
        TreeEx->MouseUp(button, shift, at.x(), at.y());
}

void TfMain::pbDirsMouseMove(Qt::KeyboardModifiers shift, const QPoint& at)
{
    if (TreeEx != nullptr)
        TreeEx->MouseMove(shift, at.x(), at.y());
}

void TfMain::pbDirsMouseLeave()
{
    if (TreeEx != nullptr)
        TreeEx->MouseLeave();
}

void TfMain::pbDirsDblClick(const QPoint& at)
{
    if (TreeEx != nullptr)
        TreeEx->DblClick(at.x(), at.y());
}

void TfMain::sbDirsClick()
{
    if (TreeEx != nullptr)
        TreeEx->ClearSelection();
}

void TfMain::sbDirsMouseWheelDown()
{
    QScrollBar& bar = *sbDirs->verticalScrollBar();
    bar.setValue(bar.value() + bar.singleStep() * QApplication::wheelScrollLines());
}

void TfMain::sbDirsMouseWheelUp()
{
    QScrollBar& bar = *sbDirs->verticalScrollBar();
    bar.setValue(bar.value() - bar.singleStep() * QApplication::wheelScrollLines());
}

void TfMain::SetDirsMenuTexts()
{
    miDirsOpenExplorer->setText(GetLangText(11216));
    miDirsAddFiles2List->setText(GetLangText(11214) + kEllipsis);
    miDirsClearFiles2List->setText(GetLangText(11212));
    miNetworkScan->setText(GetLangText(13720));
    miDirsAddHostName->setText(GetLangText(13700) + kEllipsis);
    miRemoveHostName->setText(GetLangText(13706));
    miDirsUncheckAll->setText(GetLangText(11215));
    miDirsReLoadTreeEx->setText(GetLangText(11209) + QStringLiteral("  [F5]"));
}

void TfMain::pmDirsPopup(const QPoint& at)
{
    if (TreeEx == nullptr)
        return;
    TreeEx->PopupNode = TreeEx->NodeAt(at.x(), at.y());
    SetDirsMenuTexts();

    QAction* const separator = SeparatorOf(*pmDirs);
    const TTeDir* node = TreeEx->PopupNode;
    miDirsUncheckAll->setVisible(true);
    miDirsReLoadTreeEx->setVisible(true);
    if (node == nullptr) {
        for (QAction* item : {miDirsOpenExplorer, miDirsAddFiles2List, miDirsClearFiles2List, miDirsAddHostName,
                              miRemoveHostName, miNetworkScan, separator}) {
            if (item != nullptr)
                item->setVisible(false);
        }
        return;
    }

    const std::int32_t kind = node->Kind;
    miDirsOpenExplorer->setVisible(!NamesNoFolder(kind));
    const bool list = kind == tenSearchFiles || kind == tenCompareFiles;
    miDirsClearFiles2List->setVisible(list);
    miDirsAddFiles2List->setVisible(list);
    miDirsAddHostName->setVisible(kind == tenNetwork);
    miNetworkScan->setVisible(kind == tenNetwork);
    INetworkNodes* nodes = NetworkNodes();
    const bool idle = nodes == nullptr || !nodes->IsScanning();
    miNetworkScan->setEnabled(idle);
    miDirsAddHostName->setEnabled(idle);
    miRemoveHostName->setEnabled(idle);
    miRemoveHostName->setVisible(DiskView != nullptr && DiskView->Network != nullptr
                                 && node->Parent == DiskView->Network
                                 && gSettings.EnumManualHostNames.Contains(kNetworkPathPrefix + node->GetCaption()));
    if (separator != nullptr)
        separator->setVisible(true);
}

void TfMain::miDirsOpenExplorerClick()
{
    const TTeDir* node = TreeEx != nullptr ? TreeEx->PopupNode : nullptr;
    if (node == nullptr)
        return;
    const QString path = node->GetFullPath();
    if (path.isEmpty())
        return;
    if (IsUNCPath(path)) {
        // A network folder exists once the network layer reaches it.
        INetworkNodes* nodes = NetworkNodes();
        if (nodes == nullptr || !nodes->NetworkFolderExists(path))
            return;
        // The file manager is shown the folder below the share's mount, by
        // the URL of the mount path's bytes.
        const QUrl url = LocalFileUrl(path);
        const bool shown = url.isEmpty() ? ShellOpener().OpenAddress(path)
                                         : FileManagerShowFolder(url) || ShellOpener().OpenDocument(path);
        if (!shown)
            ShowNoProgramToOpen(path);
        return;
    }
    if (!DirectoryExists(path))
        return;
    // Without a file manager on the bus, the desktop opens the folder.
    if (!FileManagerShowFolder(LocalFileUrl(path)) && !ShellOpener().OpenDocument(path))
        ShowNoProgramToOpen(path);
}

void TfMain::miDirsAddFiles2ListClick()
{
    if (TreeEx == nullptr || DiskView == nullptr)
        return;
    const TTeDir* node = TreeEx->PopupNode;
    if (node == nullptr || (node != DiskView->SearchHeading && node != DiskView->CompareHeading))
        return;
    TFolderChooser desktop;
    IFolderChooser& chooser = FilesChooser != nullptr ? *FilesChooser : desktop;
    QStringList files;
    if (!chooser.ChooseFiles(QString(), files))
        return;
    // The chooser waited for the user: the node is read again.
    node = TreeEx->PopupNode;
    if (node != nullptr && node == DiskView->SearchHeading) {
        DiskView->SearchFiles.Add(files);
        DiskView->RefreshSearchFilesList();
    } else if (node != nullptr && node == DiskView->CompareHeading) {
        DiskView->CompareFiles.Add(files);
        DiskView->RefreshCompareFilesList();
    }
}

void TfMain::miDirsClearFiles2ListClick()
{
    const TTeDir* node = TreeEx != nullptr ? TreeEx->PopupNode : nullptr;
    if (node == nullptr || DiskView == nullptr)
        return;
    if (node == DiskView->SearchHeading) {
        DiskView->SearchFiles.Clear();
        DiskView->RefreshSearchFilesList();
    } else if (node == DiskView->CompareHeading) {
        DiskView->CompareFiles.Clear();
        DiskView->RefreshCompareFilesList();
    }
}

void TfMain::miNetworkScanClick()
{
    INetworkNodes* nodes = NetworkNodes();
    if (nodes == nullptr || TreeEx == nullptr)
        return;
    nodes->NetworkDiscovery(true);
    TreeEx->Refresh(true);
}

void TfMain::miDirsAddHostNameClick()
{
    if (TreeEx == nullptr)
        return;
    QString name;
    const int result = AddServerNameDialog ? AddServerNameDialog(name) : ShowAddServerName(name);
    if (result != 1 || name.isEmpty())
        return;
    if (!name.startsWith(kNetworkPathPrefix))
        name = kNetworkPathPrefix + name;
    if (gSettings.EnumManualHostNames.Contains(name))
        return;
    INetworkNodes* nodes = NetworkNodes();
    if (nodes == nullptr || nodes->AddServerNode(name.mid(kNetworkPathPrefix.size())) == nullptr)
        return;
    gSettings.EnumManualHostNames.Add(name);
    TreeEx->Refresh(true);
}

void TfMain::miRemoveHostNameClick()
{
    TTeDir* node = TreeEx != nullptr ? TreeEx->PopupNode : nullptr;
    if (node == nullptr || DiskView == nullptr || node->Parent != DiskView->Network)
        return;
    if (!gSettings.EnumManualHostNames.Remove(kNetworkPathPrefix + node->GetCaption()))
        return;
    TreeEx->DeleteNode(node);
    TreeEx->Refresh(true);
}

void TfMain::miDirsUncheckAllClick()
{
    if (TreeEx != nullptr && TreeEx->Root != nullptr)
        TreeEx->UncheckAll();
}
