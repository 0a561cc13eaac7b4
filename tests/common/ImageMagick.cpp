#include "common/ImageMagick.h"

#include <QProcess>
#include <QStandardPaths>

namespace testutil {

QString RunConvert(const QStringList& arguments)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        return QStringLiteral("convert (package imagemagick) is needed");
    QProcess process;
    process.start(convert, arguments);
    if (!process.waitForFinished(60000))
        return QStringLiteral("convert did not finish");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAllStandardError());
    return QString();
}

} // namespace testutil
