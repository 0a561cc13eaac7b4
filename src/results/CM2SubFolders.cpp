#include "results/CM2SubFolders.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "widgets/LibGenControls.h"
#include "lib/LibGenSystemFolders.h"
#include "platform/FileSystem.h"
#include "platform/Font.h"
#include "results/GroupFolderNames.h"
#include "results/ScanResults.h"
#include "scan/Scan.h"
#include "startup/Settings.h"
#include "themes/ThemeValues.h"
#include "themes/Themes.h"

namespace {

constexpr int kClientWidth = 703;
constexpr int kClientHeight = 416;
// The criterion boxes: their first top and the distance between two.
constexpr int kBoxTop = 10;
constexpr int kBoxPitch = 24;
constexpr const char* kKind = "Kind";

QString WithColon(int id)
{
    return GetLangText(id) + GetLangText(213);
}

// A folder of the pictures: a tab and a body, its name beside it.
void DrawFolder(QPainter& p, int x, int y, int w, int h, const QColor& colour, const QString& name = QString())
{
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    p.drawRoundedRect(QRect(x, y, w * 2 / 5, h / 4 + 2), 2, 2);
    p.drawRoundedRect(QRect(x, y + h / 5, w, h - h / 5), 2, 2);
    if (!name.isEmpty()) {
        p.setPen(QColor(40, 40, 40));
        p.drawText(QRect(x + w + 6, y, 300, h), Qt::AlignVCenter | Qt::AlignLeft, name);
    }
}

// A file of the pictures.
void DrawFile(QPainter& p, int x, int y, const QString& name)
{
    p.setPen(QColor(90, 90, 90));
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(QRect(x, y, 10, 13));
    p.setPen(QColor(60, 60, 60));
    p.drawText(QRect(x + 16, y - 2, 200, 17), Qt::AlignVCenter | Qt::AlignLeft, name);
}

const QColor kFolderColour(240, 200, 90);
const QColor kGroupColour(120, 170, 230);

// The parent folder holding one folder per group, each with its files.
QPixmap OneSubFolderPicture()
{
    QImage image(340, 320, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawFolder(p, 10, 8, 34, 26, kFolderColour, QStringLiteral("…"));
    const char* groups[] = {"000001", "000002", "000003"};
    int y = 46;
    for (int g = 0; g < 3; ++g) {
        p.setPen(QColor(150, 150, 150));
        p.drawLine(26, y - 10, 26, y + 11);
        p.drawLine(26, y + 11, 38, y + 11);
        const QString name = QStringLiteral("…") + QLatin1String(groups[g]) + QStringLiteral("…");
        DrawFolder(p, 40, y, 30, 22, kGroupColour, name);
        for (int f = 0; f < 2; ++f) {
            const int fy = y + 30 + f * 20;
            p.setPen(QColor(170, 170, 170));
            p.drawLine(54, fy - 6, 54, fy + 6);
            p.drawLine(54, fy + 6, 64, fy + 6);
            DrawFile(p, 68, fy, f == 0 ? QStringLiteral("a.jpg") : QStringLiteral("b.jpg"));
        }
        y += 84;
    }
    return QPixmap::fromImage(image);
}

// The extra levels of one folder per criterion.
QPixmap NSubFoldersPicture()
{
    QImage image(52, 320, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    int y = 46;
    for (int g = 0; g < 3; ++g) {
        for (int level = 0; level < 2; ++level) {
            const int x = 4 + level * 22;
            p.setPen(QColor(150, 150, 150));
            p.drawLine(x - 4, y + 8, x, y + 8);
            DrawFolder(p, x, y + level * 24, 20, 16, level == 0 ? kGroupColour : kGroupColour.lighter(120));
        }
        y += 84;
    }
    return QPixmap::fromImage(image);
}

QLabel* NewLabel(QWidget* parent, const char* name, int x, int y)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->move(x, y);
    return label;
}

// A labelled edit: the edit at its place, its label above it.
QLineEdit* NewLabelledEdit(QWidget* parent, const char* name, int x, int y, int width, QLabel*& label)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(x, y, width, 23);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    label = NewLabel(parent, (std::string(name) + "Label").c_str(), x, y - 18);
    return edit;
}

} // namespace

TfCM2SubFolders::TfCM2SubFolders(QWidget* owner, bool isCopy, QString& destPath, TSubFolderLines& subFolderNames,
                                 TScanResults& results, std::shared_ptr<IFolderChooser> chooser)
    : QDialog(owner)
    , Results(results)
    , OwnerScan(results.Scan())
    , SubFolderNames(subFolderNames)
    , DestPath(destPath)
    , IsCopy(isCopy)
    , chooser_(std::move(chooser))
{
    setObjectName(QStringLiteral("fCM2SubFolders"));
    setFixedSize(kClientWidth, kClientHeight);
    QFont design = font();
    design.setFamily(QStringLiteral("Segoe UI"));
    design.setPixelSize(12);
    setFont(design);

    pTop = new QWidget(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    pTop->setGeometry(0, 0, kClientWidth, 345);
    bCancel = new QPushButton(this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setGeometry(424, 367, 105, 33);
    bCancel->setAutoDefault(false);
    bOk = new QPushButton(this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setGeometry(176, 367, 105, 33);
    bOk->setDefault(true);
    leParentPath = NewLabelledEdit(pTop, "leParentPath", 16, 188, 293, leParentPathLabel);
    bPath = new QPushButton(QStringLiteral("..."), pTop);
    bPath->setObjectName(QStringLiteral("bPath"));
    bPath->setGeometry(311, 188, 25, 25);
    bPath->setAutoDefault(false);
    im1SubFolderMode = NewLabel(pTop, "im1SubFolderMode", 350, 20);
    im1SubFolderMode->resize(340, 320);
    im1SubFolderMode->setPixmap(OneSubFolderPicture());
    sbCriteria = new QScrollArea(pTop);
    sbCriteria->setObjectName(QStringLiteral("sbCriteria"));
    sbCriteria->setGeometry(16, 30, 293, 112);
    sbCriteria->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbCriteria->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sbCriteria->verticalScrollBar()->setSingleStep(kBoxPitch);
    criteriaArea_ = new QWidget;
    criteriaArea_->setObjectName(QStringLiteral("sbCriteriaArea"));
    criteriaArea_->setContextMenuPolicy(Qt::CustomContextMenu);
    sbCriteria->setWidget(criteriaArea_);
    sbCriteria->viewport()->installEventFilter(this);
    connect(criteriaArea_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupCriteria(nullptr, criteriaArea_->mapToGlobal(at)); });
    lCriteria = NewLabel(pTop, "lCriteria", 16, 12);
    lePrefix = NewLabelledEdit(pTop, "lePrefix", 32, 274, 97, lePrefixLabel);
    pmCriteria = new QMenu(this);
    pmCriteria->setObjectName(QStringLiteral("pmCriteria"));
    miUp = pmCriteria->addAction(QString());
    miUp->setObjectName(QStringLiteral("miUp"));
    miDown = pmCriteria->addAction(QString());
    miDown->setObjectName(QStringLiteral("miDown"));
    miSeparator0 = pmCriteria->addSeparator();
    miSeparator0->setObjectName(QStringLiteral("miSeparator0"));
    miSelectAll = pmCriteria->addAction(QString());
    miSelectAll->setObjectName(QStringLiteral("miSelectAll"));
    miUnselectAll = pmCriteria->addAction(QString());
    miUnselectAll->setObjectName(QStringLiteral("miUnselectAll"));
    leDelimiter = NewLabelledEdit(pTop, "leDelimiter", 147, 274, 134, leDelimiterLabel);
    imNSubFoldersMode = NewLabel(pTop, "imNSubFoldersMode", 650, 20);
    imNSubFoldersMode->resize(52, 320);
    imNSubFoldersMode->setPixmap(NSubFoldersPicture());
    imNSubFoldersMode->hide();
    lDestSubFolders = NewLabel(pTop, "lDestSubFolders", 350, 312);
    lDestSubFolders->resize(340, 22);
    lDestSubFolders->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lDestSubFolders->setTextFormat(Qt::PlainText);
    QFont preview = lDestSubFolders->font();
    preview.setFamily(QStringLiteral("Segoe UI"));
    preview.setPixelSize(13);
    lDestSubFolders->setFont(preview);
    rb1SubFolderMode = new QRadioButton(pTop);
    rb1SubFolderMode->setObjectName(QStringLiteral("rb1SubFolderMode"));
    rb1SubFolderMode->move(16, 232);
    rb1SubFolderMode->setChecked(true);
    rbNSubFoldersMode = new QRadioButton(pTop);
    rbNSubFoldersMode->setObjectName(QStringLiteral("rbNSubFoldersMode"));
    rbNSubFoldersMode->move(159, 232);
    lRightClick2ChangeOrder = NewLabel(pTop, "lRightClick2ChangeOrder", 16, 142);
    QFont hint = lRightClick2ChangeOrder->font();
    hint.setFamily(QStringLiteral("Calibri"));
    hint.setPixelSize(11);
    lRightClick2ChangeOrder->setFont(hint);

    connect(bCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(bOk, &QPushButton::clicked, this, [this] { bOkClick(); });
    connect(bPath, &QPushButton::clicked, this, [this] { bPathClick(); });
    connect(lePrefix, &QLineEdit::textChanged, this, [this] { lePrefixChange(); });
    connect(leDelimiter, &QLineEdit::textEdited, this, [this](const QString& text) {
        // At most two characters typed; a longer stored text may stay.
        const qsizetype room = std::max<qsizetype>(2, lastDelimiter_.size());
        if (text.size() > room && text.size() > lastDelimiter_.size())
            leDelimiter->setText(text.left(room));
    });
    connect(leDelimiter, &QLineEdit::textChanged, this, [this] { leDelimiterChange(); });
    connect(rb1SubFolderMode, &QRadioButton::clicked, this, [this] { rb1SubFolderModeClick(); });
    connect(rbNSubFoldersMode, &QRadioButton::clicked, this, [this] { rbNSubFoldersModeClick(); });
    connect(miUp, &QAction::triggered, this, [this] { miUpClick(); });
    connect(miDown, &QAction::triggered, this, [this] { miDownClick(); });
    connect(miSelectAll, &QAction::triggered, this, [this] { miSelectAllClick(); });
    connect(miUnselectAll, &QAction::triggered, this, [this] { miUnselectAllClick(); });

    leParentPath->setText(DestPath);
    BuildCriteriaList();
    SetControlTexts();
    if (QWidget* main = owner != nullptr ? owner->window() : nullptr)
        move(main->geometry().center() - rect().center());
}

TfCM2SubFolders::~TfCM2SubFolders() = default;

QCheckBox* TfCM2SubFolders::AddCriterionCheckBox(const QString& caption, int kind, bool ticked)
{
    auto* box = new QCheckBox(criteriaArea_);
    box->setObjectName(QStringLiteral("cbCriterion%1").arg(kind));
    box->setProperty(kKind, kind);
    box->setGeometry(16, kBoxTop + kBoxPitch * int(CriteriaBoxes.size()), sbCriteria->width() - 16 - 20, 20);
    box->setText(caption);
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box, &QWidget::customContextMenuRequested, this,
            [this, box](const QPoint& at) { PopupCriteria(box, box->mapToGlobal(at)); });
    connect(box, &QCheckBox::toggled, this, [this] { UpdatePreview(); });
    if (!CriteriaBoxes.isEmpty())
        setTabOrder(CriteriaBoxes.back(), box);
    CriteriaBoxes.push_back(box);
    criteriaArea_->resize(sbCriteria->width() - 20, kBoxTop + kBoxPitch * int(CriteriaBoxes.size()));
    box->setChecked(ticked);
    box->show();
    return box;
}

void TfCM2SubFolders::BuildCriteriaList()
{
    if (OwnerScan == nullptr) {
        AddCriterionCheckBox(GetLangText(16100), eFolderNameKind::GroupId, true);
        return;
    }
    const sCriteria& c = OwnerScan->Criteria;
    const auto on = [](std::int32_t v) { return v != -1; };
    const QString period = GetLangText(16108);
    const struct
    {
        int kind;
        QString caption;
        bool used;
    } rows[] = {
        {eFolderNameKind::GroupId, GetLangText(16100), true},
        {eFolderNameKind::FileName, GetLangText(13552), on(c.FileName)},
        {eFolderNameKind::FileExt, GetLangText(16102), on(c.FileExt)},
        {eFolderNameKind::FilePath, GetLangText(16103), on(c.FilePath)},
        {eFolderNameKind::Day, GetLangText(16110), on(c.FileDay)},
        {eFolderNameKind::Period, period, c.FileDateTime.IsOn()},
        {eFolderNameKind::FileSize, GetLangText(16106), c.FileSize.IsOn()},
        {eFolderNameKind::AspectRatio, GetLangText(16107), c.ImageProportion.IsOn() || c.VideoProportion.IsOn()},
        {eFolderNameKind::Dimensions, GetLangText(15900), c.ImageDimension.IsOn() || c.VideoDimension.IsOn()},
        {eFolderNameKind::Orientation, GetLangText(15920), on(c.ImageOrientation) || on(c.VideoOrientation)},
        {eFolderNameKind::Codec, GetLangText(15919), c.bVideoCodec || c.bAudioCodec},
        {eFolderNameKind::Duration, GetLangText(15911), c.VideoDuration.IsOn() || c.AudioDuration.IsOn()},
        {eFolderNameKind::Bitrate, GetLangText(15912), on(c.VideoBitrate) || on(c.AudioBitrate)},
        {eFolderNameKind::Model, GetLangText(15905), on(c.ImageMetadataDeviceName)},
        {eFolderNameKind::MetadataDay, GetLangText(16110), on(c.ImageMetadataDay)},
        {eFolderNameKind::MetadataPeriod, period + QStringLiteral(" (") + GetLangText(15950) + u')',
         c.ImageMetadataDateTime.IsOn()},
        {eFolderNameKind::Location, GetLangText(16109), c.ImageMetadataGPS.IsOn()},
        {eFolderNameKind::Fps, QStringLiteral("fps"), on(c.VideoFPS)},
        {eFolderNameKind::SampleRate, GetLangText(15915), on(c.AudioSampleRate)},
        {eFolderNameKind::Title, GetLangText(15910), on(c.AudioMetadataTitle)},
        {eFolderNameKind::Album, GetLangText(15909), on(c.AudioMetadataAlbum)},
        {eFolderNameKind::Artist, GetLangText(15908), on(c.AudioMetadataArtist)},
        {eFolderNameKind::Genre, GetLangText(15923), on(c.AudioMetadataGenre)},
        {eFolderNameKind::Comment, GetLangText(15924), on(c.AudioMetadataComment)},
        {eFolderNameKind::Year, GetLangText(15918), on(c.AudioMetadataYear)},
    };
    for (const auto& row : rows)
        if (row.used)
            AddCriterionCheckBox(row.caption, row.kind, row.kind == eFolderNameKind::GroupId);
}

void TfCM2SubFolders::SetControlTexts()
{
    const int title = IsCopy ? 11231 : 11230;
    setWindowTitle(GetLangText(title));
    leParentPathLabel->setText(WithColon(title));
    lCriteria->setText(WithColon(10507));
    lePrefixLabel->setText(WithColon(16001));
    leDelimiterLabel->setText(WithColon(16120));
    lRightClick2ChangeOrder->setText(u'(' + GetLangText(16130) + u')');
    rb1SubFolderMode->setText(GetLangText(16122));
    rbNSubFoldersMode->setText(GetLangText(16123));
    lePrefix->setText(gSettings.SubFolderPrefix.Get());
    lastDelimiter_ = gSettings.SubFolderDelimiter.Get();
    leDelimiter->setText(lastDelimiter_);
    bOk->setText(GetLangText(123));
    bCancel->setText(GetLangText(124));
    miSelectAll->setText(GetLangText(11221));
    miUnselectAll->setText(GetLangText(11225));
    miUp->setText(QStringLiteral("↑"));
    miDown->setText(QStringLiteral("↓"));
    TFont themed = TFont::FromWidget(*this);
    ApplyThemeFont(themed, gTheme.DefaultFont, kThemeFontAll, 1.0f);
    themed.ApplyTo(*this);
    // Sized in the font they are shown in.
    for (QLabel* label : {leParentPathLabel, lCriteria, lePrefixLabel, leDelimiterLabel, lRightClick2ChangeOrder})
        label->adjustSize();
    rb1SubFolderMode->adjustSize();
    rbNSubFoldersMode->adjustSize();
    SetBackgroundColor(*pTop, gTheme.ColorMsgBoxTopBack);
    SetBackgroundColor(*this, gTheme.ColorMsgBoxBottomBack);
    UpdatePreview();
}

void TfCM2SubFolders::UpdatePreview()
{
    // 1
    const bool ticked =
        std::any_of(CriteriaBoxes.begin(), CriteriaBoxes.end(), [](const QCheckBox* box) { return box->isChecked(); });
    bOk->setEnabled(ticked);
    // 2
    const sFolderNaming naming =
        MakeFolderNaming(rbNSubFoldersMode->isChecked(), lePrefix->text(), leDelimiter->text());
    // 3
    QString fields;
    for (const QCheckBox* box : CriteriaBoxes)
        if (box->isChecked())
            fields += naming.opening + u'<' + box->text() + u'>' + naming.closing;
    if (naming.dropLast && !fields.isEmpty())
        fields.chop(1);
    // 4
    lDestSubFolders->setText(naming.prefix + fields);
}

int TfCM2SubFolders::NearestTicked(int i, int step) const
{
    for (int j = i + step; j >= 0 && j < int(CriteriaBoxes.size()); j += step)
        if (CriteriaBoxes[j]->isChecked())
            return j;
    return -1;
}

void TfCM2SubFolders::SwapCriteria(int i, int j)
{
    QCheckBox* a = CriteriaBoxes[i];
    QCheckBox* b = CriteriaBoxes[j];
    CriteriaBoxes.swapItemsAt(i, j);
    const QPoint at = a->pos();
    a->move(b->pos());
    b->move(at);
    // The tab order follows the list again.
    for (qsizetype k = 1; k < CriteriaBoxes.size(); ++k)
        setTabOrder(CriteriaBoxes[k - 1], CriteriaBoxes[k]);
}

void TfCM2SubFolders::pmCriteriaPopup(QCheckBox* box)
{
    popupBox_ = box;
    const bool onBox = box != nullptr;
    for (QAction* action : {miUp, miDown, miSeparator0})
        action->setVisible(onBox);
    if (!onBox)
        return;
    const int at = int(CriteriaBoxes.indexOf(box));
    miUp->setEnabled(box->isChecked() && NearestTicked(at, -1) >= 0);
    miDown->setEnabled(box->isChecked() && NearestTicked(at, 1) >= 0);
}

void TfCM2SubFolders::PopupCriteria(QCheckBox* box, const QPoint& global)
{
    pmCriteriaPopup(box);
    pmCriteria->popup(global);
}

void TfCM2SubFolders::miUpClick()
{
    const int at = int(CriteriaBoxes.indexOf(popupBox_));
    const int other = at >= 0 ? NearestTicked(at, -1) : -1;
    if (other >= 0)
        SwapCriteria(at, other);
    UpdatePreview();
}

void TfCM2SubFolders::miDownClick()
{
    const int at = int(CriteriaBoxes.indexOf(popupBox_));
    const int other = at >= 0 ? NearestTicked(at, 1) : -1;
    if (other >= 0)
        SwapCriteria(at, other);
    UpdatePreview();
}

void TfCM2SubFolders::miSelectAllClick()
{
    for (QCheckBox* box : CriteriaBoxes)
        box->setChecked(true);
}

void TfCM2SubFolders::miUnselectAllClick()
{
    for (QCheckBox* box : CriteriaBoxes)
        box->setChecked(false);
}

void TfCM2SubFolders::sbCriteriaMouseWheelDown()
{
    sbCriteria->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void TfCM2SubFolders::sbCriteriaMouseWheelUp()
{
    sbCriteria->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
}

bool TfCM2SubFolders::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sbCriteria->viewport() && event->type() == QEvent::Wheel) {
        // One line per step of the wheel, in place of the scroll area's three.
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        const int steps = std::max(1, std::abs(delta) / 120);
        for (int i = 0; delta != 0 && i < steps; ++i) {
            if (delta < 0)
                sbCriteriaMouseWheelDown();
            else
                sbCriteriaMouseWheelUp();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfCM2SubFolders::rb1SubFolderModeClick()
{
    lePrefix->setEnabled(true);
    leDelimiter->setEnabled(true);
    imNSubFoldersMode->hide();
    UpdatePreview();
}

void TfCM2SubFolders::rbNSubFoldersModeClick()
{
    lePrefix->setEnabled(false);
    leDelimiter->setEnabled(false);
    imNSubFoldersMode->show();
    UpdatePreview();
}

void TfCM2SubFolders::lePrefixChange()
{
    gSettings.SubFolderPrefix = lePrefix->text();
    UpdatePreview();
}

void TfCM2SubFolders::leDelimiterChange()
{
    const QString text = leDelimiter->text();
    if (const int bad = FindInvalidFileNameChar(text); bad >= 0) {
        // The change handler runs again for the shorter text.
        leDelimiter->setText(QString(text).remove(bad, 1));
        return;
    }
    lastDelimiter_ = text;
    gSettings.SubFolderDelimiter = text;
    UpdatePreview();
}

void TfCM2SubFolders::reject()
{
    done(mrCancel);
}

void TfCM2SubFolders::bPathClick()
{
    if (!chooser_)
        chooser_ = std::make_shared<TFolderChooser>();
    QString folder;
    if (chooser_->ChooseFolder(DestPath, folder))
        leParentPath->setText(folder);
}

void TfCM2SubFolders::bOkClick()
{
    // 1
    const QString parent = leParentPath->text();
    if (parent.isEmpty() || !DirectoryExists(parent)) {
        ShowMsgDlg(GetLangText(10870), eMsgDlgKind::Error);
        return;
    }
    // 2
    const sFolderNaming naming =
        MakeFolderNaming(rbNSubFoldersMode->isChecked(), lePrefix->text(), leDelimiter->text());
    // 3
    DestPath = parent;
    // 4: one line per shown group, kept with its group.
    std::vector<std::int32_t> kinds;
    for (const QCheckBox* box : CriteriaBoxes)
        if (box->isChecked())
            kinds.push_back(box->property(kKind).toInt());
    SubFolderNames = Results.SubFolderLines(kinds, naming);
    // 5
    done(mrOk);
}

int ShowCM2SubFolders(TScanResults& results, TSubFolderLines& names, QString& destPath, bool isCopy,
                      std::shared_ptr<IFolderChooser> chooser)
{
    TfCM2SubFolders form(QApplication::activeWindow(), isCopy, destPath, names, results, std::move(chooser));
    return form.exec();
}

std::shared_ptr<ISubDirsDialog> NewSubDirsDialog(std::shared_ptr<IFolderChooser> chooser)
{
    return std::make_shared<TSubDirsDialog>(std::move(chooser));
}
