// Prints the plug-in's error-code table, for the station documentation:
// a Markdown table by default, tab-separated values with --tsv.
#include "errorcodes.h"
#include <QCoreApplication>
#include <QTextStream>

namespace {
const char* const cTsvOption = "--tsv";
const char* const cUsage = "usage: errorcodetable [--tsv]\n";
// Placeholders are the details a step fills in; the page names them.
const char* const cDetail = "…";

QString shown(const char* text)
{
    return QString::fromUtf8(text).replace(QLatin1String("%1"), cDetail).replace(QLatin1String("%2"), cDetail);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool tsv = args == QStringList{cTsvOption};
    QTextStream out(stdout);
    out.setCodec("UTF-8");
    if (!args.isEmpty() && !tsv) {
        QTextStream(stderr) << cUsage;
        return 2;
    }
    if (tsv)
        out << "code\ttext\tstep\n";
    else
        out << "| code | text | step |\n|---|---|---|\n";
    for (const tcErrorCode& entry : errorCodeTable) {
        const QStringList cells = {entry.code, shown(entry.text), entry.step};
        out << (tsv ? cells.join('\t') : "| " + cells.join(" | ") + " |") << '\n';
    }
    return 0;
}
