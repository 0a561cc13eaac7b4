#include "results/Viewer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <utility>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include "app/Lang.h"
#include "decode/AVcodec.h"
#include "decode/ImageFileReader.h"
#include "decode/Thumbnail2Image.h"
#include "media/IdCards.h"
#include "mediabase/DecoderSettings.h"
#include "media/MediaInfo.h"
#include "media/MetadataAudio.h"
#include "widgets/LibClassMediaPlayer.h"
#include "lib/LibClassPackedDate.h"
#include "lib/LibGenCanvas.h"
#include "lib/LibGenSizeTexts.h"
#include "media/MetadataImage.h"
#include "mediabase/BitmapEx.h"
#include "mediabase/FileFormatCode.h"
#include "platform/DesktopThumbnails.h"
#include "platform/ExceptionEx.h"
#include "platform/FileAccess.h"
#include "platform/FileNameCodec.h"
#include "platform/Font.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "results/CameraPreview.h"
#include "results/CopyFetch.h"
#include "results/ScanGridController.h"
#include "results/ScanResults.h"
#include "widgets/DrawGrid.h"
#include "results/ScanGridMenu.h"
#include "scan/GroupItems.h"
#include "scan/ScanItem.h"
#include "startup/Settings.h"
#include "themes/Themes.h"

namespace {

const QString kUnit = QStringLiteral("Viewer");

// The smallest preview of a camera file worth showing full-screen.
constexpr std::int32_t kPreviewMinSide = 512;

void LogFailure(int line, TScanItem* item, const QString& description)
{
    LogAdd(kUnit, line, QStringLiteral("LoadImageW"), description, eLogLevel::Error,
           FileNameForLog(item->ToText(2)), -1, false);
}

QString SizeText(std::int64_t width, std::int64_t height)
{
    return QString::number(width) + u'x' + QString::number(height);
}

bool IsEmpty(const TBitmapEx& picture)
{
    return picture.Width() <= 0 || picture.Height() <= 0 || picture.bytesPerPixel == 0;
}

bool TooManyPixels(std::int64_t width, std::int64_t height)
{
    return width * height > std::int64_t(gSettings.ImageResolutionMax.load());
}

// The desktop's thumbnail of the file with its alpha channel ignored: its
// premultiplied colours are what it shows over black. Null without one.
std::unique_ptr<TBitmapEx> DesktopThumbnail(const QString& path)
{
    std::unique_ptr<TBitmapEx> thumbnail;
    TThumbnail2Image::Extract(path, &thumbnail, nullptr, IdCardsExt);
    if (thumbnail == nullptr || IsEmpty(*thumbnail))
        return nullptr;
    if (thumbnail->bytesPerPixel == 4) {
        for (std::int32_t y = 0; y < thumbnail->height; ++y) {
            std::uint8_t* row = thumbnail->ScanLine(y);
            for (std::int32_t x = 0; x < thumbnail->width; ++x)
                row[std::size_t(x) * 4 + 3] = 0xFF;
        }
    }
    thumbnail->SetAlphaFormat(afIgnored);
    return thumbnail;
}

} // namespace

QSize FitToScreen(std::int32_t width, std::int32_t height, std::int32_t screenWidth, std::int32_t screenHeight)
{
    if (screenWidth <= 0 || screenHeight <= 0 || (width <= screenWidth && height <= screenHeight))
        return {width, height};
    const float rw = float(width) / float(screenWidth);
    const float rh = float(height) / float(screenHeight);
    if (rw > rh)
        return {screenWidth, std::max(1, std::int32_t(float(height) / rw))};
    return {std::max(1, std::int32_t(float(width) / rh)), screenHeight};
}

// --- The picture --------------------------------------------------------------------------

namespace {

// One row of B, G, R (bytes 3) or B, G, R, X (bytes 4) pixels as opaque
// QRgb values, which hold B, G, R, A in this order in memory on a
// little-endian machine.
void CopyRowToRgb32(const std::uint8_t* from, QRgb* to, std::int32_t width, std::int32_t bytes)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    constexpr QRgb kOpaque = 0xFF000000u;
    std::int32_t x = 0;
    if (bytes == 3) {
        // Four pixels from three words.
        for (; x + 4 <= width; x += 4, from += 12) {
            std::uint32_t w[3];
            std::memcpy(w, from, sizeof w);
            to[x] = w[0] | kOpaque;
            to[x + 1] = (w[0] >> 24) | (w[1] << 8) | kOpaque;
            to[x + 2] = (w[1] >> 16) | (w[2] << 16) | kOpaque;
            to[x + 3] = (w[2] >> 8) | kOpaque;
        }
    } else {
        for (; x < width; ++x, from += 4) {
            std::uint32_t word;
            std::memcpy(&word, from, sizeof word);
            to[x] = word | kOpaque;
        }
    }
    for (; x < width; ++x, from += bytes)
        to[x] = kOpaque | (QRgb(from[2]) << 16) | (QRgb(from[1]) << 8) | from[0];
}

} // namespace

TViewerPicture::TViewerPicture(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("imPicture"));
}

void TViewerPicture::SetPicture(const TBitmapEx& bitmap)
{
    const std::int32_t w = bitmap.Width();
    const std::int32_t h = bitmap.Height();
    const std::int32_t bytes = bitmap.bytesPerPixel;
    if (w > 0 && h > 0 && (bytes == 3 || (bytes == 4 && bitmap.AlphaFormat() == afIgnored))) {
        if (buffer_.width() != w || buffer_.height() != h || buffer_.format() != QImage::Format_RGB32
            || buffer_.constBits() != reinterpret_cast<const uchar*>(store_.data())) {
            // The memory of the largest picture so far serves every smaller
            // one: new memory costs far more at its first touch than the copy.
            const std::size_t pixels = std::size_t(w) * std::size_t(h);
            if (store_.size() < pixels) {
                buffer_ = QImage();
                store_ = std::vector<QRgb>(pixels);
            }
            buffer_ = QImage(reinterpret_cast<uchar*>(store_.data()), w, h, qsizetype(w) * 4, QImage::Format_RGB32);
        }
        for (std::int32_t y = 0; y < h; ++y)
            CopyRowToRgb32(bitmap.ScanLine(y), reinterpret_cast<QRgb*>(buffer_.scanLine(y)), w, bytes);
    } else {
        // Pictures with transparency or a palette are rare (covers, GIFs).
        buffer_ = bitmap.ToImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    shared_ = QImage();
    shown_ = buffer_.isNull() ? 0 : 1;
    // An opaque picture covers what lies under it: the window does not
    // paint its background there first.
    setAttribute(Qt::WA_OpaquePaintEvent, shown_ == 1 && !buffer_.hasAlphaChannel());
    update();
}

void TViewerPicture::SetImage(const QImage& image)
{
    shared_ = image;
    shown_ = 2;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    update();
}

void TViewerPicture::Clear()
{
    shared_ = QImage();
    shown_ = 0;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    update();
}

const QImage& TViewerPicture::Image() const
{
    static const QImage kNone;
    return shown_ == 1 ? buffer_ : shown_ == 2 ? shared_ : kNone;
}

void TViewerPicture::paintEvent(QPaintEvent*)
{
    const QImage& image = Image();
    if (image.isNull() || width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    if (image.size() != size())
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), image);
}

const QImage& ViewerPlaceholder(int index)
{
    static const std::array<QImage, 3> pictures = [] {
        std::array<QImage, 3> made;
        const QColor ink(0xB4, 0xB4, 0xB4);
        for (int i = 0; i < 3; ++i) {
            QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(ink, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            if (i == 0) {
                // A landscape: a frame, the sun, two mountains.
                p.drawRoundedRect(QRectF(24, 48, 208, 160), 12, 12);
                p.setBrush(ink);
                p.drawEllipse(QPointF(84, 96), 18, 18);
                QPainterPath hills;
                hills.moveTo(32, 200);
                hills.lineTo(100, 120);
                hills.lineTo(140, 164);
                hills.lineTo(172, 132);
                hills.lineTo(224, 200);
                hills.closeSubpath();
                p.drawPath(hills);
            } else if (i == 1) {
                // A film strip, its holes on both sides, a play mark inside.
                p.drawRoundedRect(QRectF(48, 24, 160, 208), 10, 10);
                p.setBrush(ink);
                for (int y = 40; y < 220; y += 30) {
                    p.drawRect(QRectF(60, y, 10, 14));
                    p.drawRect(QRectF(186, y, 10, 14));
                }
                p.drawPolygon(QPolygonF({QPointF(108, 92), QPointF(108, 164), QPointF(160, 128)}));
            } else {
                // A sound wave: bars whose heights swell and fade.
                for (int k = 0; k < 25; ++k) {
                    const double x = 32 + k * 8;
                    const double swell = std::sin(k * 3.14159265 / 24.0);
                    const double h = 10 + 90 * swell * (0.55 + 0.45 * std::abs(std::sin(k * 1.7)));
                    p.drawLine(QPointF(x, 128 - h), QPointF(x, 128 + h));
                }
            }
            made[std::size_t(i)] = image;
        }
        return made;
    }();
    return pictures[std::size_t(std::clamp(index, 0, 2))];
}

// --- The window ---------------------------------------------------------------------------

namespace {

constexpr int kDataHeight = 23;
constexpr int kScrollIncrement = 20;
constexpr int kMessageWidth = 497;

QLabel* DataLabel(QWidget* parent, const char* name, int left)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->move(left, 2);
    return label;
}

// Line breaks of a text made blanks: the message shows on one line.
QString OneLine(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

} // namespace

// A window, not a dialog box: window managers maximise windows of this type.
TfViewer::TfViewer(QWidget* owner, int col, int row, TScanGridController* grid)
    : QDialog(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , Grid(grid != nullptr ? &grid->View() : nullptr)
    , Controller(grid)
    , Col(col)
    , Row(row)
{
    setObjectName(QStringLiteral("fViewer"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(15);
    setFont(font);
    const QColor back = ColorToQColor(gTheme.ColorFullScreenBack);
    const QColor ink = ColorToQColor(gTheme.ColorFullScreenFont);
    QPalette colours = palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
        colours.setColor(role, back);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
        colours.setColor(role, ink);
    setPalette(colours);
    setAutoFillBackground(true);

    pData = new QWidget(this);
    pData->setObjectName(QStringLiteral("pData"));
    pData->setAutoFillBackground(true);
    lCell = DataLabel(pData, "lCell", 24);
    lDimensions = DataLabel(pData, "lDimensions", 176);
    lSize = DataLabel(pData, "lSize", 301);
    lDate = DataLabel(pData, "lDate", 418);
    lPathFilename = DataLabel(pData, "lPathFilename", 546);

    sbPicture = new QScrollArea(this);
    sbPicture->setObjectName(QStringLiteral("sbPicture"));
    sbPicture->setFrameShape(QFrame::NoFrame);
    sbPicture->setFocusPolicy(Qt::NoFocus);
    sbPicture->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbPicture->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window's own background shows through: painted once, not twice.
    sbPicture->viewport()->setAutoFillBackground(false);
    sbPicture->viewport()->installEventFilter(this);
    for (QScrollBar* bar : {sbPicture->horizontalScrollBar(), sbPicture->verticalScrollBar()}) {
        bar->setSingleStep(kScrollIncrement);
        bar->setTracking(true);
        connect(bar, &QScrollBar::valueChanged, this, [this] { MovePicture(); });
    }
    imPicture = new TViewerPicture(sbPicture->viewport());
    lMessage = new QLabel(sbPicture->viewport());
    lMessage->setObjectName(QStringLiteral("lMessage"));
    lMessage->setTextFormat(Qt::PlainText);
    lMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lMessage->resize(kMessageWidth, lMessage->fontMetrics().height());
    lMessage->setAttribute(Qt::WA_TransparentForMouseEvents);
    sNoMoreImage = new QWidget(sbPicture);
    sNoMoreImage->setObjectName(QStringLiteral("sNoMoreImage"));
    sNoMoreImage->setAutoFillBackground(true);
    sNoMoreImage->hide();
    setFocusPolicy(Qt::StrongFocus);
    Fetch = new TCopyFetch(this);
    // The design's client area, until the window is maximised.
    resize(729, 375);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->size() * screen->devicePixelRatio();
        ScreenWidth = size.width();
        ScreenHeight = size.height();
    }
    try {
        // Used on this thread alone; no owner thread to stop it.
        Decoder = std::make_unique<TAVcodec>(true, nullptr, nullptr);
        Decoder->Settings = GetDecoderSettings();
        Decoder->CodecCards = IdCardsCodec;
    } catch (const ExceptionEx&) {
        // FFmpeg's libraries are missing: the FFmpeg source says so when asked.
    }
}

TfViewer::~TfViewer()
{
    // Its thread uses the items: it ends before anything else goes.
    delete std::exchange(Fetch, nullptr);
    Cache.clear();
    CachePixels = 0;
    Decoder.reset();
}

TBitmapEx* TfViewer::LoadImageW(TScanItem* item)
{
    if (item == nullptr)
        return nullptr;
    std::unique_ptr<TBitmapEx> picture;
    try {
        std::uint8_t orientation = 1;
        picture = LoadSource(item, orientation);
        // An empty picture is no picture: the placeholder shows, and the
        // file is tried again next time.
        if (picture == nullptr || IsEmpty(*picture))
            return nullptr;
        picture = FitAndTurn(std::move(picture), orientation);
    } catch (const ExceptionEx& e) {
        LogFailure(__LINE__, item, e.Message);
        return nullptr;
    } catch (const std::exception& e) {
        LogFailure(__LINE__, item, QString::fromLocal8Bit(e.what()));
        return nullptr;
    }
    TBitmapEx* shown = picture.get();
    AddToCache(item, std::move(picture));
    return shown;
}

std::unique_ptr<TBitmapEx> TfViewer::LoadSource(TScanItem* item, std::uint8_t& orientation)
{
    orientation = 1;
    const ExtIdCard* card = item->Card();
    if (card == nullptr)
        return nullptr;
    switch (card->FT) {
    case MediaKind::Audio:
        return AudioPicture(item);
    case MediaKind::Video:
        return VideoPicture(item);
    case MediaKind::Image:
        switch (card->CodecViewer) {
        case ccRawPreview:
            return CameraPicture(item);
        case ccImagingComponent:
            return PlatformPicture(item, orientation);
        case ccFFmpeg:
            return FFmpegPicture(item);
        default:
            return nullptr;
        }
    default:
        return nullptr;
    }
}

std::unique_ptr<TBitmapEx> TfViewer::AudioPicture(TScanItem* item)
{
    const QString path = CacheFile4Analysis(item, true, nullptr);
    TMediaInfo info;
    TMetadataAudio tags;
    if (tags.OpenFile(path, IdCardsExt) == 0 && tags.GetMetadata(miPicture, info) == 0
        && (info.FoundMask & miPicture) != 0 && info.Picture != nullptr && !IsEmpty(*info.Picture)) {
        if (TooManyPixels(info.Picture->Width(), info.Picture->Height())) {
            LogFailure(__LINE__, item,
                       QStringLiteral("Cover too large! ") + SizeText(info.Picture->Width(), info.Picture->Height()));
            return nullptr;
        }
        return std::move(info.Picture);
    }
    return DesktopThumbnail(path);
}

std::unique_ptr<TBitmapEx> TfViewer::VideoPicture(TScanItem* item)
{
    // The grid's thumbnail frame: made once, then read from the program's cache.
    if (!item->HasCachedThumbnail() && Decoder != nullptr) {
        TVideoStreamInfo info{};
        Decoder->ProcessVideo(item, info, false, true, 0);
    }
    if (!item->HasCachedThumbnail())
        return nullptr;
    int error = 0;
    const QByteArray bytes = ReadFileStart(item->GetThumbnailPath(), kDesktopThumbMaxBytes, error);
    auto picture = std::make_unique<TBitmapEx>();
    if (error != 0 || LoadJpegFromMemory(*picture, bytes.constData(), std::uint64_t(bytes.size()), false) == 0)
        return nullptr;
    return picture;
}

std::unique_ptr<TBitmapEx> TfViewer::FFmpegPicture(TScanItem* item)
{
    if (Decoder == nullptr) {
        LogFailure(__LINE__, item, QStringLiteral("Missing avCodec!"));
        return nullptr;
    }
    sBmpBuffer buffer;
    buffer.OwnsData = true;
    // Freed however the decoding ends.
    struct sFree
    {
        sBmpBuffer& buffer;
        ~sFree()
        {
            if (buffer.OwnsData && buffer.Data != nullptr)
                delete[] buffer.Data;
            buffer.Data = nullptr;
        }
    } const release{buffer};
    TMediaInfo info;
    Decoder->ProcessImage(item, false, false, &info, &buffer);
    auto picture = std::make_unique<TBitmapEx>();
    if (buffer.Data == nullptr || buffer.Size <= 0
        || picture->LoadBmpFromMemory(buffer.Data, std::uint64_t(buffer.Size)) != ffBMP) {
        LogFailure(__LINE__, item, QStringLiteral("LoadFromBmp failed!"));
        return nullptr;
    }
    return picture;
}

std::unique_ptr<TBitmapEx> TfViewer::PlatformPicture(TScanItem* item, std::uint8_t& orientation)
{
    const QString path = CacheFile4Analysis(item, true, nullptr);
    const TMediaInfo info(TMediaInfo::InitFromFile, path, miPhotoOrientation, false, IdCardsExt);
    orientation = AngleToOrientation(info.RotationAngle);
    // With Resize on, the reader gives the picture at the size it is shown at.
    std::function<QSize(QSize)> sizeFor;
    if (gSettings.Resize.load() != 0) {
        sizeFor = [this](QSize stored) {
            return FitToScreen(stored.width(), stored.height(), ScreenWidth, ScreenHeight);
        };
    }
    QImage image;
    const sImageRead read = ReadImageToShow(path, gSettings.ImageResolutionMax.load(), sizeFor, image);
    if (read.Result != eImageRead::Read) {
        LogFailure(__LINE__, item, read.Message);
        return nullptr;
    }
    auto picture = std::make_unique<TBitmapEx>();
    picture->Assign(image);
    return picture;
}

std::unique_ptr<TBitmapEx> TfViewer::CameraPicture(TScanItem* item)
{
    const QString path = CacheFile4Analysis(item, true, nullptr);
    if (gSettings.ET_Raw.load() != 0) {
        TExif exif;
        if (exif.Open(path) == 0 && exif.Analyse() == 0) {
            std::unique_ptr<TBitmapEx> picture;
            switch (CameraPreviewPicture(exif, kPreviewMinSide, gSettings.ETDMM.Get(),
                                         gSettings.ImageResolutionMax.load(), picture)) {
            case eCameraPreview::Made:
                return picture;
            case eCameraPreview::TooLarge:
                LogFailure(__LINE__, item, QStringLiteral("Preview too large!"));
                return nullptr;
            case eCameraPreview::None:
                break;
            }
        }
    }
    return DesktopThumbnail(path);
}

std::unique_ptr<TBitmapEx> TfViewer::FitAndTurn(std::unique_ptr<TBitmapEx> picture, std::uint8_t orientation) const
{
    if (gSettings.Resize.load() != 0) {
        const QSize size = FitToScreen(picture->Width(), picture->Height(), ScreenWidth, ScreenHeight);
        if (size.width() != picture->Width() || size.height() != picture->Height()) {
            auto fitted = std::make_unique<TBitmapEx>();
            StretchBitmap(*fitted, *picture, size.width(), size.height(), true);
            picture = std::move(fitted);
        }
    }
    if (orientation != 6 && orientation != 8 && orientation != 3)
        return picture;
    picture->UpdateScanlineCache();
    auto turned = std::make_unique<TBitmapEx>();
    if (orientation == 6)
        turned->Rotate90From(*picture);
    else if (orientation == 8)
        turned->Rotate270From(*picture);
    else
        turned->Rotate180From(*picture);
    return turned;
}

void TfViewer::AddToCache(TScanItem* item, std::unique_ptr<TBitmapEx> picture)
{
    if (item == nullptr || picture == nullptr)
        return;
    TrimCache();
    const std::int64_t pixels = std::int64_t(picture->Width()) * picture->Height();
    auto [at, added] = Cache.try_emplace(item, nullptr);
    if (!added)
        CachePixels -= std::int64_t(at->second->Width()) * at->second->Height();
    at->second = std::move(picture);
    CachePixels += pixels;
}

void TfViewer::TrimCache()
{
    const std::uint32_t maxFiles = gSettings.CacheNumFilesMax.load();
    while (!Cache.empty() && Cache.size() >= maxFiles)
        RemoveFirst();
    const std::int64_t limit = gSettings.CacheBytesMax.load() / 3;
    while (!Cache.empty() && CachePixels >= limit)
        RemoveFirst();
}

void TfViewer::RemoveFirst()
{
    const auto first = Cache.begin();
    CachePixels -= std::int64_t(first->second->Width()) * first->second->Height();
    Cache.erase(first);
}

// --- Showing and placing --------------------------------------------------------------------

int TfViewer::ShowModal()
{
    // Maximised on the grid's screen; its size already, where no window
    // manager maximises.
    const QScreen* screen = Grid != nullptr ? Grid->GridWidget().screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr)
        setGeometry(screen->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

void TfViewer::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    pData->setGeometry(0, height() - kDataHeight, width(), kDataHeight);
    sbPicture->setGeometry(0, 0, width(), std::max(0, height() - kDataHeight));
    // FormResize: the cell again, its picture from the cache.
    ShowCell(Col, Row);
}

void TfViewer::ShowCell(int col, int row)
{
    if (Grid == nullptr)
        return;
    const int rows = Grid->GetGroupRowCount();
    if (row > rows)
        return;
    TScanItem* item = Grid->GetItemAt(col, row);
    int count = 0;
    if (item != nullptr) {
        const auto* group = item->display ? static_cast<const TGroupItems*>(item->display->group) : nullptr;
        count = group != nullptr ? Grid->Results().States().GetVisibleCount(*group) : 0;
        const int state = item->display ? int(Grid->Results().States().Read(item).fileState) : 0;
        QString message;
        if (state == 3)
            message = OneLine(GetLangText(11285));
        else if (state == 4)
            message = OneLine(GetLangText(11286));
        const bool picture = state < 2 || state > 4;
        lMessage->setText(message);
        PlaceMessage();
        const MediaKind kind = item->Card() != nullptr ? item->Card()->FT : MediaKind::None;
        lDimensions->setVisible(kind == MediaKind::Image || kind == MediaKind::Video);
        lDimensions->setText(QString::number(item->Facts().width) + u'x' + QString::number(item->Facts().height));
        lPathFilename->setText(DisplayFileName(item->GetItemPathFilename()));
        lDate->setText(TPackedDate(item->day).ToStr(Grid->Results().Options().DateFormat));
        lSize->setText(ByteSizeToStr(std::int64_t(item->size), 2, QStringLiteral(" ")) + GetLangText(11041));
        if (item != FetchGivenUp && item != Fetch->Item())
            FetchGivenUp = nullptr;
        const auto cached = Cache.find(item);
        // The copy is made on a thread first; this cell is shown again then.
        // Without it (given up) the file has no picture: this thread never
        // makes it.
        const bool pending = picture && cached == Cache.end() && AnalysisCopyPending(item);
        const bool waits = pending && item != FetchGivenUp;
        if (waits) {
            if (Fetch->Item() != item)
                Fetch->Start(item, [this](TScanItem* ready) {
                    if (AnalysisCopyPending(ready))
                        FetchGivenUp = ready;
                    if (ready == Item)
                        ShowCell(Col, Row);
                });
            lMessage->setText(OneLine(GetLangText(18200)));
            PlaceMessage();
        } else if (Fetch->Busy()) {
            Fetch->Cancel();
        }
        // While the copy is made, the message alone.
        if (!picture || waits) {
            imPicture->Clear();
        } else {
            const TBitmapEx* bitmap = cached != Cache.end() ? cached->second.get() : pending ? nullptr : LoadImageW(item);
            if (bitmap != nullptr)
                imPicture->SetPicture(*bitmap);
            else
                imPicture->SetImage(
                    ViewerPlaceholder(kind == MediaKind::Audio ? 2 : kind == MediaKind::Video ? 1 : 0));
            PlacePicture(false);
        }
    } else {
        Fetch->Cancel();
        imPicture->Clear();
        for (QLabel* label : {lDimensions, lPathFilename, lDate, lSize})
            label->clear();
    }
    for (QLabel* label : {lDimensions, lPathFilename, lDate, lSize})
        label->adjustSize();
    Col = col;
    Row = row;
    Item = item;
    lCell->setText(QStringLiteral("(%1/%2, %3/%4)").arg(col).arg(count).arg(row).arg(rows));
    lCell->adjustSize();
}

void TfViewer::PlacePicture(bool centre)
{
    const QImage& picture = imPicture->Image();
    const float scale = float(ZoomLevel - 1) * 0.25f + 1.0f;
    const int boxWidth = sbPicture->width();
    const int boxHeight = sbPicture->height();
    const int w = int(scale * float(picture.width()));
    const int h = int(scale * float(picture.height()));
    const int bw = int(scale * float(boxWidth));
    const int bh = int(scale * float(boxHeight));
    const QSize size = bw > 0 && bh > 0 ? FitSizeInto(w, h, bw, bh) : QSize(w, h);
    imPicture->resize(size);
    // Each bar shows when its range passes the box; a position runs up to
    // the range less what the box shows of it.
    const bool across = size.width() > boxWidth;
    const bool down = size.height() > boxHeight;
    const int extent = sbPicture->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sbPicture);
    sbPicture->setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    sbPicture->setVerticalScrollBarPolicy(down ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    QScrollBar* horizontal = sbPicture->horizontalScrollBar();
    QScrollBar* vertical = sbPicture->verticalScrollBar();
    const int shownWidth = std::max(0, boxWidth - (down ? extent : 0));
    const int shownHeight = std::max(0, boxHeight - (across ? extent : 0));
    horizontal->setPageStep(std::max(1, shownWidth));
    vertical->setPageStep(std::max(1, shownHeight));
    horizontal->setRange(0, across ? std::max(0, size.width() - shownWidth) : 0);
    vertical->setRange(0, down ? std::max(0, size.height() - shownHeight) : 0);
    if (centre) {
        horizontal->setValue((size.width() - boxWidth) / 2);
        vertical->setValue((size.height() - boxHeight) / 2);
    }
    MovePicture();
    PlaceMessage();
}

void TfViewer::MovePicture()
{
    const int boxWidth = sbPicture->width();
    const int boxHeight = sbPicture->height();
    const bool across = sbPicture->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    const bool down = sbPicture->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    const int left = across ? -sbPicture->horizontalScrollBar()->value() : (boxWidth - imPicture->width()) / 2;
    const int top = down ? -sbPicture->verticalScrollBar()->value() : (boxHeight - imPicture->height()) / 2;
    imPicture->move(left, top);
}

void TfViewer::PlaceMessage()
{
    lMessage->move((sbPicture->width() - lMessage->width()) / 2, sbPicture->height() / 2);
    lMessage->raise();
}

void TfViewer::ShowNoMoreImage(int side)
{
    const int width = sbPicture->width();
    const int height = sbPicture->height();
    const int extent = sbPicture->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sbPicture);
    const int dh = -2 - (sbPicture->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? extent : 0);
    const int dv = -4 - (sbPicture->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? extent : 0);
    QPalette colours = sNoMoreImage->palette();
    colours.setColor(QPalette::Window, ColorToQColor(gTheme.ColorFullScreenFont));
    sNoMoreImage->setPalette(colours);
    switch (side) {
    case 1: sNoMoreImage->setGeometry(0, 0, width, 4); break;
    case 2: sNoMoreImage->setGeometry(0, height + dh, width, 2); break;
    case 3: sNoMoreImage->setGeometry(0, 0, 4, height); break;
    case 4: sNoMoreImage->setGeometry(width + dv, 0, 4, height); break;
    default: return;
    }
    sNoMoreImage->raise();
    sNoMoreImage->show();
}

// --- Keys and the wheel ---------------------------------------------------------------------

void TfViewer::keyPressEvent(QKeyEvent* event)
{
    FormKeyDown(TScanGridMenu::KeyCode(event->key(), event->modifiers(), event->nativeScanCode()),
                event->modifiers().testFlag(Qt::ControlModifier));
    event->ignore();
}

void TfViewer::keyReleaseEvent(QKeyEvent* event)
{
    // A held key repeats as releases and presses: the bar stays until the real release.
    if (!event->isAutoRepeat())
        FormKeyUp();
    event->ignore();
}

void TfViewer::FormKeyDown(int key, bool ctrl)
{
    int cols = 0;
    int rows = 0;
    if (Grid != nullptr)
        Grid->GetCellCounts(cols, rows);
    QScrollBar* horizontal = sbPicture->horizontalScrollBar();
    QScrollBar* vertical = sbPicture->verticalScrollBar();
    const auto scroll = [](QScrollBar* bar, int by) { bar->setValue(bar->value() + by); };
    const auto has = [this](int col, int row) { return Grid != nullptr && Grid->GetItemAt(col, row) != nullptr; };
    // Sounds play on the grid's player; a viewer without a grid plays none.
    TMediaPlayerEx* player = Grid != nullptr ? Grid->MediaPlayer() : nullptr;
    switch (key) {
    case 27: // Esc
        if (Fetch->Busy()) {
            // The file's copy, not the viewer: the file shows without a picture.
            FetchGivenUp = Fetch->Item();
            Fetch->Cancel();
            ShowCell(Col, Row);
        } else if (IsMediaPlaying(player))
            StopMediaFile(player);
        else
            reject();
        break;
    case 32: // Space
        reject();
        break;
    case 33: // Page Up
        ShowCell(1, 1);
        break;
    case 34: // Page Down
        ShowCell(1, rows);
        break;
    case 36: // Home
        ShowCell(1, Row);
        break;
    case 35: // End
        if (const TGroupItems* group = Grid != nullptr ? Grid->GetGroupOfRow(Row) : nullptr)
            ShowCell(Grid->Results().States().GetVisibleCount(*group), Row);
        break;
    case 37: // Left
        if (ctrl)
            scroll(horizontal, -horizontal->singleStep());
        else if (Col < 2)
            ShowNoMoreImage(3);
        else
            ShowCell(Col - 1, Row);
        break;
    case 39: // Right
        if (ctrl)
            scroll(horizontal, horizontal->singleStep());
        else if (!has(Col + 1, Row))
            ShowNoMoreImage(4);
        else
            ShowCell(Col + 1, Row);
        break;
    case 38: // Up
        if (ctrl)
            scroll(vertical, -vertical->singleStep());
        else if (Row < 2)
            ShowNoMoreImage(1);
        else
            ShowCell(Col != 1 && !has(Col, Row - 1) ? 1 : Col, Row - 1);
        break;
    case 40: // Down
        if (ctrl)
            scroll(vertical, vertical->singleStep());
        else if (Row >= rows)
            ShowNoMoreImage(2);
        else
            ShowCell(Col != 1 && !has(Col, Row + 1) ? 1 : Col, Row + 1);
        break;
    case 46: // Delete
        DeleteShown();
        break;
    case 80: // P
        if (Item != nullptr && Item->Card() != nullptr && Item->Card()->FT == MediaKind::Audio)
            TScanGridController::InternalPlayer(Item, player);
        break;
    case 107: // + of the keypad
        Zoom(1);
        break;
    case 109: // - of the keypad
        Zoom(-1);
        break;
    case 187: // + of the main keyboard
        ZoomLevel = 1;
        PlacePicture(true);
        break;
    default:
        break;
    }
}

void TfViewer::FormKeyUp()
{
    if (sNoMoreImage->isVisible())
        sNoMoreImage->hide();
}

void TfViewer::sbPictureMouseWheelDown()
{
    Zoom(-1);
}

void TfViewer::sbPictureMouseWheelUp()
{
    Zoom(1);
}

void TfViewer::Zoom(int step)
{
    const int level = ZoomLevel + step;
    if (level < 1 || level > 20)
        return;
    ZoomLevel = level;
    PlacePicture(true);
}

bool TfViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != sbPicture->viewport() || event->type() != QEvent::Wheel)
        return QDialog::eventFilter(watched, event);
    wheelRest_ += static_cast<QWheelEvent*>(event)->angleDelta().y();
    for (; wheelRest_ >= 120; wheelRest_ -= 120)
        sbPictureMouseWheelUp();
    for (; wheelRest_ <= -120; wheelRest_ += 120)
        sbPictureMouseWheelDown();
    // The wheel zooms and is left to whoever else wants it; the box itself
    // does not scroll by it.
    event->ignore();
    return true;
}

// --- Deleting ---------------------------------------------------------------------------

void TfViewer::DeleteShown()
{
    // The file the user looks at, never the grid's selection: the user has
    // walked away from it. A file already deleted or moved stays as it is.
    if (Grid == nullptr || Item == nullptr || Item->display == nullptr
        || Grid->Results().States().Read(Item).fileState >= 2)
        return;
    if (Controller->JobGuard())
        Controller->DeleteItems({Item}, true, true, 11280);
}
