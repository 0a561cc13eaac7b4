#include "ui/FormMurvo.h"

#include <QImage>

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"

TfFormMurvo* fFormMurvo = nullptr;

const TfFormMurvo::sListInfo TfFormMurvo::kLists[9] = {
    {"ilPopupMenuGrid", &TfFormMurvo::ilPopupMenuGrid, 67},
    {"ilCellHint", &TfFormMurvo::ilCellHint, 17},
    {"ilHelpIcons", &TfFormMurvo::ilHelpIcons, 2},
    {"ilScanThumbnailsMasked", &TfFormMurvo::ilScanThumbnailsMasked, 5},
    {"ilTreeExArrow", &TfFormMurvo::ilTreeExArrow, 4},
    {"ilTreeExDirs", &TfFormMurvo::ilTreeExDirs, 31},
    {"ilPopupSelectParams", &TfFormMurvo::ilPopupSelectParams, 5},
    {"ilPopupFiles", &TfFormMurvo::ilPopupFiles, 3},
    {"ilPopupDirs", &TfFormMurvo::ilPopupDirs, 8},
};

namespace {

// The pictures are built into the program: one strip a list, the pictures
// side by side in index order.
void LoadStrip(TImageList& list, const char* name, int count)
{
    const QString path = QStringLiteral(":/formmurvo/") + QLatin1String(name) + QStringLiteral(".png");
    const QImage strip(path);
    if (strip.isNull() || strip.width() != list.Width() * count || strip.height() != list.Height())
        throw ExceptionEx(QStringLiteral("FormMurvo"), __LINE__, QStringLiteral("TfFormMurvo"),
                          QStringLiteral("Damaged image list"), eLogLevel::Error, path, -1);
    for (int i = 0; i < count; ++i)
        list.Add(strip.copy(i * list.Width(), 0, list.Width(), list.Height()));
}

} // namespace

TfFormMurvo::TfFormMurvo(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("fFormMurvo"));
    resize(0, 0); // never shown
    for (const sListInfo& info : kLists)
        LoadStrip(this->*info.list, info.name, info.count);
}
