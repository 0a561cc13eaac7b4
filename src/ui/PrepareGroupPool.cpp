#include "ui/PrepareGroupPool.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/Lang.h"
#include "lib/LibGenPaths.h"
#include "lib/LibGenSizeTexts.h"
#include "lib/LibGenSystemFolders.h"
#include "platform/Font.h"
#include "startup/Settings.h"
#include "themes/ThemeFiles.h"
#include "themes/ThemeFonts.h"
#include "themes/ThemeValues.h"
#include "themes/Themes.h"
#include "ui/TreeEx.h"

namespace {

constexpr int kLabelWidth = 560;

QLabel* MakePicture(QWidget* parent, int size)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    return label;
}

void LoadThemePng(const QString& path, QLabel& control)
{
    QImage image;
    if (ReadThemeImage(path, image, "PNG") == tiLoaded)
        control.setPixmap(QPixmap::fromImage(image));
}

} // namespace

sIdentifySources SourcesFromTree(const TTreeEx& tree, const QStringList& searchFiles, const QStringList& compareFiles)
{
    sIdentifySources sources;
    tree.GetCheckedPaths(sources.checkedPaths);
    tree.GetLeftOutPaths(sources.leftOutPaths);
    sources.searchFiles = searchFiles;
    sources.compareFiles = compareFiles;
    for (const QString& path : sources.checkedPaths) {
        if (!IsWpdPath(path) || !path.contains(u'/'))
            continue;
        // Under "External devices"; the node of a device folder holds its object id.
        const TTeDir* node = tree.FindNodeByPath(path, tree.FindTopNodeForPath(path));
        if (node != nullptr)
            sources.wpdObjectIds.insert(path, node->OwnerText);
    }
    return sources;
}

TfPrepareGroopPool::TfPrepareGroopPool(QWidget* owner, TScan* scan, bool showHints)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint
                         | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowTitleHint)
    , scan_(scan)
{
    setAttribute(Qt::WA_DeleteOnClose);
    pTop = new QWidget(this);
    pTop->setAutoFillBackground(true);
    pTop->setBackgroundRole(QPalette::Base);
    imProgress = MakePicture(pTop, 66);
    imNumItems = MakePicture(pTop, 40);
    imNumFiles = MakePicture(pTop, 40);
    lNumItemsValue = new QLabel(QStringLiteral("0"), pTop);
    lNumFilesValue = new QLabel(QStringLiteral("0"), pTop);
    lNumItems = new QLabel(GetLangTextOr(11152, "Files to analyze"), pTop);
    lNumFiles = new QLabel(GetLangTextOr(13520, "Number of files"), pTop);
    lFileInProgress = new QLabel(this);
    lFileInProgress->setFont(QFont(QStringLiteral("Lucida Console")));
    lFileInProgress->setFixedWidth(kLabelWidth);
    bCancel = new QPushButton(GetLangTextOr(124, "Cancel"), this);
    bPause = new QPushButton(GetLangTextOr(11182, "Pause"), this);
    bScan = new QPushButton(GetLangTextOr(13532, "Search"), this);
    bScan->setDefault(true);
    tStatus = new QTimer(this);
    tProgress = new QTimer(this);

    auto* counts = new QHBoxLayout(pTop);
    counts->addWidget(imProgress);
    for (auto [picture, value, caption] : {std::tuple{imNumItems, lNumItemsValue, lNumItems},
                                           std::tuple{imNumFiles, lNumFilesValue, lNumFiles}}) {
        auto* column = new QVBoxLayout;
        auto* row = new QHBoxLayout;
        row->addWidget(picture);
        row->addWidget(value);
        column->addLayout(row);
        column->addWidget(caption);
        counts->addLayout(column);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bScan);
    buttons->addWidget(bPause);
    buttons->addWidget(bCancel);
    auto* form = new QVBoxLayout(this);
    form->addWidget(pTop);
    form->addWidget(lFileInProgress);
    form->addLayout(buttons);

    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
    connect(bScan, &QPushButton::clicked, this, [this] { bScanClick(); });
    connect(bPause, &QPushButton::clicked, this, [this] { bPauseClick(); });
    connect(tStatus, &QTimer::timeout, this, [this] { tStatusTimer(); });
    connect(tProgress, &QTimer::timeout, this, [this] { tProgressTimer(); });

    setWindowTitle(GetLangTextOr(13500, "Identification of files to analyze\u2026") + QStringLiteral("  [")
                   + QString::number(scan_ != nullptr ? scan_->Params.SearchId : 0) + u']');
    ApplyTheme(showHints);
    tProgress->setInterval(std::max(1, gTheme.AnimSearchingTimer));
    tStatus->setInterval(1000);
    tStatus->start();

    // The label's capacity: its width over the width of one blank in its font.
    const int blank = std::max(1, QFontMetrics(lFileInProgress->font()).horizontalAdvance(u' '));
    labelCapacity_ = kLabelWidth / blank;

    if (scan_ != nullptr && scan_->IsIdentifying())
        scan_->AddObserver(this);
    else
        Finish();
}

TfPrepareGroopPool::~TfPrepareGroopPool() = default;

QString TfPrepareGroopPool::PositionText(const QString& folder, const QString& name, std::int32_t capacity)
{
    QString text = name.isEmpty() ? folder : folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
    if (text.size() <= capacity)
        return text;
    const QString head = GetPathHead(folder, 3) + QStringLiteral("/\u2026/");
    const qsizetype keep = capacity - head.size();
    return head + (keep <= 0 ? QString() : name.right(keep));
}

void TfPrepareGroopPool::OnIdentifyProgress(TScan&, const sIdentifyProgress& progress)
{
    const auto separated = [](std::int32_t n) {
        return InsertThousandSeparators(QString::number(n), QStringLiteral(" "));
    };
    lNumFilesValue->setText(separated(progress.files));
    lNumItemsValue->setText(separated(progress.items));
    // A thread's last report has no position: the last one shown stays.
    if (!progress.folder.isEmpty() || !progress.name.isEmpty())
        lFileInProgress->setText(PositionText(progress.folder, progress.name, labelCapacity_));
}

void TfPrepareGroopPool::OnFilesIdentified(TScan&, std::int32_t)
{
    Finish();
}

void TfPrepareGroopPool::OnScanDeleted(TScan&)
{
    scan_ = nullptr;
    Finish();
}

void TfPrepareGroopPool::Finish()
{
    if (finished_)
        return;
    finished_ = true;
    tStatus->stop();
    tProgress->stop();
    DisableButtons();
    close();
}

void TfPrepareGroopPool::closeEvent(QCloseEvent* event)
{
    if (finished_) {
        event->accept();
        return;
    }
    event->ignore();
    if (bCancel->isEnabled())
        bCancelClick();
}

void TfPrepareGroopPool::ApplyTheme(bool showHints)
{
    TFont number = TFont::FromWidget(*lNumItemsValue);
    number.Font.setBold(true);
    number.Font.setPixelSize(30);
    ApplyThemeFont(number, gTheme.PrepareGroupPoolNumFont, kThemeFontAll, 1.0f);
    number.ApplyTo(*lNumItemsValue);
    number.ApplyTo(*lNumFilesValue);
    // Some faces sit low in their line: the numbers move up.
    const QString face = gTheme.PrepareGroupPoolNumFont.Name;
    const int lift = face == QStringLiteral("Segoe Print")       ? 12
                     : face == QStringLiteral("Livingstone")     ? 5
                     : face == QStringLiteral("Fvriosa")         ? 6
                     : face == QStringLiteral("Counter Flipper") ? 2
                                                                 : 0;
    lNumItemsValue->setContentsMargins(0, 0, 0, lift);
    lNumFilesValue->setContentsMargins(0, 0, 0, lift);
    const QString folder = GetThemeDir(gSettings.Theme.Get()) + QStringLiteral("/Common/PrepareGroupPool/");
    LoadThemePng(folder + QStringLiteral("imNumItems.png"), *imNumItems);
    LoadThemePng(folder + QStringLiteral("imNumFiles.png"), *imNumFiles);
    if (showHints) {
        bCancel->setToolTip(GetLangTextOr(13531, "Completely cancel the duplicate search"));
        bPause->setToolTip(GetLangTextOr(11197, "Pause the search"));
        bScan->setToolTip(GetLangTextOr(13533, "Start the search now with the files already identified"));
    }
}

void TfPrepareGroopPool::DisableButtons()
{
    bCancel->setEnabled(false);
    bScan->setEnabled(false);
    bPause->setEnabled(false);
}

void TfPrepareGroopPool::bCancelClick()
{
    if (scan_ != nullptr)
        scan_->CancelIdentification();
    DisableButtons();
}

void TfPrepareGroopPool::bScanClick()
{
    if (scan_ != nullptr)
        scan_->StartEarly();
    DisableButtons();
}

void TfPrepareGroopPool::bPauseClick()
{
    if (scan_ == nullptr)
        return;
    // The search keeps the pause's time.
    const bool running = scan_->ToggleIdentificationPause();
    if (running)
        tProgress->start();
    else
        tProgress->stop();
    bPause->setText(running ? GetLangTextOr(11182, "Pause") : GetLangTextOr(11186, "Continue"));
}

void TfPrepareGroopPool::tStatusTimer()
{
    tStatus->stop();
    tProgress->start();
    tProgressTimer();
    show();
}

void TfPrepareGroopPool::tProgressTimer()
{
    const int count = gTheme.ilProgressCell.Count();
    if (count == 0)
        return;
    imProgress->setPixmap(QPixmap::fromImage(gTheme.ilProgressCell.Image(frame_ % count)));
    ++frame_;
}
