#include "common/Exiftool.h"

#include <QProcess>
#include <QStandardPaths>

namespace testutil {

QString RunExiftool(const QStringList& assignments, const QString& file)
{
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (exiftool.isEmpty())
        return QStringLiteral("exiftool (package libimage-exiftool-perl) is needed");
    QProcess process;
    process.start(exiftool, QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + assignments +
                                QStringList{file});
    if (!process.waitForFinished(60000))
        return QStringLiteral("exiftool did not finish");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAllStandardError());
    return QString();
}

QStringList CameraPhotoTags(const QString& thumbnailPath)
{
    return {
        QStringLiteral("-Orientation#=6"),
        QStringLiteral("-Make=Canon"),
        QStringLiteral("-Model=Canon EOS 5D"),
        QStringLiteral("-Software=Firmware 1.1.1"),
        QStringLiteral("-DateTimeOriginal=2021:06:15 10:20:30"),
        QStringLiteral("-CreateDate=2021:06:15 10:20:30"),
        QStringLiteral("-ExposureTime=1/125"),
        QStringLiteral("-FNumber=2.8"),
        QStringLiteral("-ISO=200"),
        QStringLiteral("-ExposureProgram#=2"),
        QStringLiteral("-FocalLength=50"),
        QStringLiteral("-Flash#=16"),
        QStringLiteral("-WhiteBalance#=0"),
        QStringLiteral("-LensModel=EF50mm f/1.4 USM"),
        QStringLiteral("-GPSLatitude=48.856667"),
        QStringLiteral("-GPSLatitudeRef=N"),
        QStringLiteral("-GPSLongitude=2.35"),
        QStringLiteral("-GPSLongitudeRef=W"),
        QStringLiteral("-GPSAltitude=123.4"),
        QStringLiteral("-GPSAltitudeRef#=1"),
        QStringLiteral("-ThumbnailImage<=") + thumbnailPath,
    };
}

} // namespace testutil
