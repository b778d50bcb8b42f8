#include "tcrecordfile.h"
#include <QFile>
#include <QTextStream>

namespace {
const char* const cFileCodec = "UTF-8";
const char cLineFeed = '\n';

// True when the file has text whose last line has no line end: another
// writer, or a cut that was not ours, left it so.
bool endsInsideALine(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    char last = cLineFeed;
    return file.seek(file.size() - 1) && file.getChar(&last) && last != cLineFeed;
}
} // namespace

tnRecordFile::teAppendResult tnRecordFile::appendRecord(const QString& fileName, const QString& record)
{
    if (fileName.isEmpty())
        return eOpenFailed;
    const QString text = endsInsideALine(fileName) ? QString(cLineFeed) + record : record;
    // Unbuffered, so a failed write is seen here and not at close.
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered))
        return eOpenFailed;
    const qint64 before = file.size();
    QTextStream stream(&file);
    stream.setCodec(cFileCodec);
    stream << text;
    stream.flush();
    if (stream.status() == QTextStream::Ok && file.error() == QFileDevice::NoError)
        return eAppended;
    file.resize(before);
    return eWriteFailed;
}
