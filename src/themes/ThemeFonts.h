#pragma once

// The theme manager: where themes live, the list of installed themes in the
// main window's theme box, the private fonts of "__Fonts", the visual style a
// theme names, and LoadTheme, which makes one theme folder the current theme:
// its "Theme.ini" (sections Common and Scan) into the theme object, then its
// images, then its style.
//
// A theme is a folder of the themes folder holding "Theme.ini" and its
// images; "__VclStyles" (style sheets) and "__Fonts" (font files) serve all
// themes. Theme names are compared exactly.
//
// The images that belong to the main window (image controls, glyph buttons,
// two template colours) are written through TThemeTargets, which the main
// window fills with its controls; a null target is skipped.
//
// Main thread only; no lock.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "lib/LibSpec.h" // GetThemesDir, GetThemesLibPath
#include "platform/Color.h"

class QAbstractButton;
class QComboBox;
class QImage;
class QLabel;
class QWidget;
class TImageList;
class TIniFile;
class TTheme;

extern TTheme gTheme;

// GetThemesDir + "/" + name.
QString GetThemeDir(const QString& name);
// GetThemesDir + "/__VclStyles".
QString GetVclStylesDir();

// The themes unit's start-up and shut-down entries. The start-up runs once
// however often it is called; the shut-down only counts back. The theme
// object itself lives from static initialisation to process exit.
void ThemesInitialization();
void ThemesFinalization();
// How many start-up calls are not yet matched by a shut-down.
int ThemesInitCount();

// The controls of the main window that a theme load fills. Image controls are
// labels showing a pixmap; a glyph button gets its four state pictures
// (normal, disabled, pressed, down), cut from the glyph side by side.
struct TThemeTargets
{
    QLabel* imgRibbon = nullptr;
    QLabel* imScanConfig = nullptr;
    QLabel* imScanResultLeft = nullptr;
    QLabel* imParamsLeft = nullptr;
    QLabel* imAboutLeft = nullptr;
    QLabel* imHelpLeft = nullptr;
    QAbstractButton* sbImages = nullptr;
    QAbstractButton* sbVideos = nullptr;
    QAbstractButton* sbAudios = nullptr;
    QWidget* pRightRef = nullptr;
    QWidget* dgScanRef = nullptr;
    QLabel* imLeftRef = nullptr;
    QLabel* imProgressRef = nullptr;
    QLabel* imStatsFilesRef = nullptr;
    QLabel* imStatsFoldersRef = nullptr;
    QAbstractButton* sbPauseContinueRef = nullptr;
    QAbstractButton* sbStopRef = nullptr;
    QAbstractButton* sbFilterFTimageRef = nullptr;
    QAbstractButton* sbFilterFTvideoRef = nullptr;
    QAbstractButton* sbFilterFTaudioRef = nullptr;
    QAbstractButton* sbFilterFilesRef = nullptr;
    QAbstractButton* sbFilterFoldersRef = nullptr;
};

class TThemeFonts
{
public:
    // Loads the private fonts of themesDir + "/__Fonts". The theme object
    // filled by LoadTheme is theme (the program's is gTheme).
    explicit TThemeFonts(const QString& themesDir = GetThemesDir(), TTheme& theme = gTheme);
    // Unloads the private fonts.
    ~TThemeFonts();
    TThemeFonts(const TThemeFonts&) = delete;
    TThemeFonts& operator=(const TThemeFonts&) = delete;

    // The current theme's folder name.
    QString Name;
    // The current theme names a visual style.
    bool Styled = false;
    // Full paths of the private font files that loaded; none before AddFonts.
    std::unique_ptr<QStringList> Fonts;
    TThemeTargets Targets;

    const QString& ThemesDir() const { return themesDir_; }
    QString ThemeDir(const QString& name) const;

    // Loads every file of "__Fonts" as a font of this process only, and logs
    // the loaded and refused files.
    void AddFonts();
    // Unloads the fonts that loaded.
    void RemoveFonts();

    // Fills the box with the installed themes in the folder's listing order
    // and selects savedName, else the first entry.
    void Init(QComboBox& combo, const QString& savedName);
    // Selects the entry equal to name; its index, or -1 (selection unchanged).
    static int SelectThemeItem(QComboBox& combo, const QString& name);

    // Applies the style a theme's VclStyle value names: empty is the system
    // style; else a Qt style or a sheet registered under the value less its
    // extension; else the sheet file of the whole value in "__VclStyles",
    // registered under that name. A failure is logged and keeps the style.
    void LoadStyle(const QString& value);

    // Makes the named theme the current one: Name, Styled, both sections of
    // its "Theme.ini", its images, its style. A malformed value takes its
    // key's default and is logged; nothing is thrown.
    void LoadTheme(const QString& name);

    // Loads the file into the picture field (none when the file is missing
    // or does not decode; the latter is logged).
    static void LoadPicture(const QString& path, std::unique_ptr<QImage>& picture);
    // Loads the file into the control; throws ExceptionEx when the file is
    // missing or does not decode.
    static void LoadThemePicture(const QString& path, QLabel& control);

private:
    void LoadImages(const QString& themeDir);

    QString themesDir_;
    TTheme& theme_;
    std::vector<std::pair<QString, int>> fontIds_;
};

// Reads sections Common and Scan of a "Theme.ini" into theme, every key once
// in its order, each with its value or its default; returns the VclStyle
// value. A value that does not convert takes its default and is logged.
QString ReadThemeIni(const TIniFile& ini, TTheme& theme);

// Appends the PNG file to the list: 0 appended, 1 no such file, 2 a file
// that does not decode (logged, nothing appended).
int AddPngToImageList(TImageList& list, const QString& path);

// The ".pngx" file unscrambled into the control; a missing, unreadable or
// undecodable file clears it. Raises nothing.
void LoadPngxPicture(const QString& path, QLabel* control);

// Unpacks "ProgressCell.lib" of the progress-cell folder when frame 000 is
// absent; 1 when an installation was tried and failed, else 0.
int InstallProgressCellLib(const QString& folder);

// The progress-cell frames of the theme folder into the list: the ".png"
// frames in number order, then the ".pngx" ones; a gap ends a sequence.
void LoadProgressCellFrames(const QString& themeDir, TImageList& list);
