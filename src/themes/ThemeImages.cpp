// The image step of a theme load: image lists and pictures of the theme
// object, pictures and glyphs of the main window's controls, the scrambled
// ribbon and the progress-cell frames. A missing file is skipped quietly; a
// file that exists but does not decode is logged and skipped the same way.

#include "themes/ThemeFonts.h"

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>

#include "lib/CharCrypt.h"
#include "lib/LibGenEnclosed.h"
#include "lib/LibSpec.h"
#include "platform/ExceptionEx.h"
#include "platform/FileSystem.h"
#include "platform/Font.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "themes/ThemeFiles.h"
#include "themes/ThemeKey.h"
#include "themes/Themes.h"

namespace {

const QString kUnit = QStringLiteral("Themes");

void LogNotDecoded(const QString& path)
{
    LogAdd(kUnit, 40, QStringLiteral("LoadTheme"), QStringLiteral("Theme image cannot be decoded"), eLogLevel::Error,
           path);
}

// Loads the file into the control, or clears it when the file is missing or
// does not decode.
void LoadControlPicture(const QString& path, QLabel* control)
{
    QImage image;
    const eThemeImage result = ReadThemeImage(path, image, nullptr);
    if (result == tiNotDecoded)
        LogNotDecoded(path);
    if (control == nullptr)
        return;
    if (result == tiLoaded)
        control->setPixmap(QPixmap::fromImage(image));
    else
        control->clear();
}

// The glyph holds the button's four state pictures side by side: normal,
// disabled, pressed and down.
void SetGlyph(QAbstractButton* button, const QImage& glyph)
{
    if (button == nullptr)
        return;
    if (glyph.isNull()) {
        button->setIcon(QIcon());
        return;
    }
    const int w = glyph.width() >= 4 ? glyph.width() / 4 : glyph.width();
    const auto part = [&](int i) {
        return QPixmap::fromImage(glyph.width() >= 4 ? glyph.copy(i * w, 0, w, glyph.height()) : glyph);
    };
    QIcon icon;
    icon.addPixmap(part(0), QIcon::Normal, QIcon::Off);
    icon.addPixmap(part(1), QIcon::Disabled, QIcon::Off);
    icon.addPixmap(part(2), QIcon::Active, QIcon::Off);
    icon.addPixmap(part(3), QIcon::Normal, QIcon::On);
    button->setIcon(icon);
    button->setIconSize(QSize(w, glyph.height()));
}

// The glyph BMP, or a null image when it is missing or no bitmap.
QImage ReadGlyph(const QString& path)
{
    QImage image;
    const eThemeImage result = ReadThemeImage(path, image, "BMP");
    if (result == tiNotDecoded)
        LogNotDecoded(path);
    return image;
}

void SetControlColor(QWidget* control, TColor color)
{
    if (control == nullptr)
        return;
    QPalette palette = control->palette();
    palette.setColor(control->backgroundRole(), ColorToQColor(color));
    control->setPalette(palette);
    control->setAutoFillBackground(true);
}

void FillList(TImageList& list, const QString& dir, std::initializer_list<const char*> files)
{
    list.Clear();
    for (const char* file : files)
        AddPngToImageList(list, dir + QLatin1String(file));
}

QString FrameNumber(int n)
{
    return PadLeft(QString::number(n), 3, QLatin1Char('0'));
}

} // namespace

int AddPngToImageList(TImageList& list, const QString& path)
{
    QImage image;
    const eThemeImage result = ReadThemeImage(path, image, "PNG");
    if (result == tiNotDecoded)
        LogNotDecoded(path);
    if (result != tiLoaded)
        return result;
    list.Add(image);
    return 0;
}

void TThemeFonts::LoadPicture(const QString& path, std::unique_ptr<QImage>& picture)
{
    picture.reset();
    QImage image;
    const eThemeImage result = ReadThemeImage(path, image, nullptr);
    if (result == tiNotDecoded)
        LogNotDecoded(path);
    else if (result == tiLoaded)
        picture = std::make_unique<QImage>(std::move(image));
}

void TThemeFonts::LoadThemePicture(const QString& path, QLabel& control)
{
    QImage image;
    if (ReadThemeImage(path, image, nullptr) != tiLoaded)
        throw ExceptionEx(kUnit, 130, QStringLiteral("LoadThemePicture"), QStringLiteral("Cannot load the picture"),
                          eLogLevel::Error, path, -1);
    control.setPixmap(QPixmap::fromImage(image));
}

void LoadPngxPicture(const QString& path, QLabel* control)
{
    ByteBuffer buffer;
    buffer.Init();
    QImage image;
    if (buffer.LoadFromFile(path) == 0) {
        buffer.XorWithKey(GetThemePictureKey());
        if (buffer.LoadPicture(image) != 0)
            image = QImage();
    }
    buffer.Free();
    if (control == nullptr)
        return;
    if (image.isNull())
        control->clear();
    else
        control->setPixmap(QPixmap::fromImage(image));
}

int InstallProgressCellLib(const QString& folder)
{
    const QString pack = folder + QStringLiteral("/ProgressCell.lib");
    if (GetFileAttributesW(pack) == INVALID_FILE_ATTRIBUTES)
        return 0;
    const QString first = folder + QStringLiteral("/Anim/") + FrameNumber(0);
    if (GetFileAttributesW(first + QStringLiteral(".png")) != INVALID_FILE_ATTRIBUTES
        || GetFileAttributesW(first + QStringLiteral(".pngx")) != INVALID_FILE_ATTRIBUTES)
        return 0;
    const int failed = InstallLib(pack, folder, GetDataPackKey(), GetDataPackPassword(), QString(), QStringLiteral("x"),
                                  QString());
    if (failed != 0)
        LogAdd(kUnit, 180, QStringLiteral("InstallProgressCellLib"),
               QStringLiteral("ProgressCell.lib installation failed!"), eLogLevel::Error, pack);
    else
        LogAdd(kUnit, 183, QStringLiteral("InstallProgressCellLib"),
               QStringLiteral("ProgressCell.lib installation succeed"), eLogLevel::Init, pack);
    return failed != 0 ? 1 : 0;
}

void LoadProgressCellFrames(const QString& themeDir, TImageList& list)
{
    const QString folder = themeDir + QStringLiteral("/Scan/ProgressCell");
    InstallProgressCellLib(folder);
    const QString base = folder + QStringLiteral("/Anim/");
    list.Clear();
    list.DrawingStyle = dsTransparent;
    for (int n = 0; AddPngToImageList(list, base + FrameNumber(n) + QStringLiteral(".png")) != tiMissing; ++n) {
    }
    const QByteArray key = GetThemePictureKey();
    ByteBuffer buffer;
    buffer.Init();
    QImage image;
    for (int n = 0; buffer.LoadFromFile(base + FrameNumber(n) + QStringLiteral(".pngx")) == 0; ++n) {
        buffer.XorWithKey(key);
        // A frame that does not decode is skipped.
        if (buffer.LoadGraphic(image, "PNG") == 0)
            list.Add(image);
        buffer.Free();
    }
    buffer.Free();
}

void TThemeFonts::LoadImages(const QString& dir)
{
    TTheme& t = theme_;
    const TThemeTargets& c = Targets;

    LoadPngxPicture(dir + QStringLiteral("/Common/Ribbon/Ribbon.pngx"), c.imgRibbon);
    LoadPicture(dir + QStringLiteral("/Common/imFond.png"), t.imFond);
    LoadPicture(dir + QStringLiteral("/Common/imFondGrey.png"), t.imFondGrey);
    if (!t.imFondGrey)
        LoadPicture(dir + QStringLiteral("/Common/imFond.png"), t.imFondGrey);
    LoadPicture(dir + QStringLiteral("/Common/ModeChecked.png"), t.ModeChecked);
    LoadPicture(dir + QStringLiteral("/Common/ModeUnchecked.png"), t.ModeUnchecked);
    LoadControlPicture(dir + QStringLiteral("/Common/imScanConfig.png"), c.imScanConfig);
    for (QLabel* control : {c.imScanResultLeft, c.imParamsLeft, c.imAboutLeft, c.imHelpLeft})
        LoadControlPicture(dir + QStringLiteral("/Common/imXxxLeft.png"), control);

    // The three media-kind buttons go together: when one glyph fails, all
    // three are emptied.
    const QImage photos = ReadGlyph(dir + QStringLiteral("/Common/SelectGP/Photos.bmp"));
    const QImage videos = ReadGlyph(dir + QStringLiteral("/Common/SelectGP/Videos.bmp"));
    const QImage audios = ReadGlyph(dir + QStringLiteral("/Common/SelectGP/Audios.bmp"));
    const bool allGlyphs = !photos.isNull() && !videos.isNull() && !audios.isNull();
    SetGlyph(c.sbImages, allGlyphs ? photos : QImage());
    SetGlyph(c.sbVideos, allGlyphs ? videos : QImage());
    SetGlyph(c.sbAudios, allGlyphs ? audios : QImage());

    const QString common = dir + QStringLiteral("/Common/");
    FillList(t.ilStart, common, {"Start/0-Disabled.png", "Start/1-RollOver.png", "Start/2-Default.png",
                                 "Start/3-Down.png"});
    FillList(t.ilMainTabs, common, {"MainTabs/0.png", "MainTabs/1.png", "MainTabs/2.png", "MainTabs/3.png",
                                    "MainTabs/4.png", "MainTabs/5.png", "MainTabs/6.png", "MainTabs/7.png",
                                    "MainTabs/8.png"});
    FillList(t.ilTreeExCheckBox, common, {"TreeExCheckBox/0.png", "TreeExCheckBox/1.png", "TreeExCheckBox/2.png",
                                          "TreeExCheckBox/3.png", "TreeExCheckBox/4.png", "TreeExCheckBox/5.png"});

    SetControlColor(c.pRightRef, t.ColorCellBack);
    SetControlColor(c.dgScanRef, t.ColorCellBack);

    const QString scan = dir + QStringLiteral("/Scan/");
    LoadControlPicture(scan + QStringLiteral("imLeft/imLeft.png"), c.imLeftRef);
    LoadControlPicture(scan + QStringLiteral("Progress/0-Normal.png"), c.imProgressRef);
    FillList(t.ilColumn0, scan, {"ilColumn0/00-GroupId.png", "ilColumn0/01-NumFiles.png", "ilColumn0/02-VolDupl.png"});
    LoadControlPicture(scan + QStringLiteral("Stats/Sheets/imStatsFiles.png"), c.imStatsFilesRef);
    FillList(t.ilStatsTabs, scan, {"Stats/ilTabs/0-imFiles.png", "Stats/ilTabs/1-imHisto.png",
                                   "Stats/ilTabs/2-imHisto.png", "Stats/ilTabs/3-imFolders.png"});
    LoadControlPicture(scan + QStringLiteral("Stats/Sheets/imStatsFolders.png"), c.imStatsFoldersRef);

    LoadProgressCellFrames(dir, t.ilProgressCell);

    FillList(t.ilTab, scan, {"ilTab/0-Default.png", "ilTab/1-Selected.png", "ilTab/2-Rollover.png"});
    FillList(t.ilTabClose, scan, {"ilTabClose/0-Default.png", "ilTabClose/1-Rollover.png", "ilTabClose/2-Down.png"});
    FillList(t.ilIconGPNormal, scan, {"ilIconGP/Normal/0-FileX.png", "ilIconGP/Normal/1-Image.png",
                                      "ilIconGP/Normal/2-Video.png", "ilIconGP/Normal/3-Audio.png"});
    FillList(t.ilIconGPSmall, scan, {"ilIconGP/Small/0-FileX.png", "ilIconGP/Small/1-Image.png",
                                     "ilIconGP/Small/2-Video.png", "ilIconGP/Small/3-Audio.png"});
    FillList(t.ilIconCells, scan, {"IconCells/0-Anomaly.png"});

    SetGlyph(c.sbPauseContinueRef, ReadGlyph(scan + QStringLiteral("PauseStop/Pause.bmp")));
    SetGlyph(c.sbStopRef, ReadGlyph(scan + QStringLiteral("PauseStop/Stop.bmp")));
    SetGlyph(c.sbFilterFTimageRef, ReadGlyph(scan + QStringLiteral("ilFilterGP/FilterImage.bmp")));
    SetGlyph(c.sbFilterFTvideoRef, ReadGlyph(scan + QStringLiteral("ilFilterGP/FiltersVideo.bmp")));
    SetGlyph(c.sbFilterFTaudioRef, ReadGlyph(scan + QStringLiteral("ilFilterGP/FiltersAudio.bmp")));
    SetGlyph(c.sbFilterFilesRef, ReadGlyph(scan + QStringLiteral("ilFilterFileX/FilterFiles.bmp")));
    SetGlyph(c.sbFilterFoldersRef, ReadGlyph(scan + QStringLiteral("ilFilterFileX/FilterFolders.bmp")));
}
