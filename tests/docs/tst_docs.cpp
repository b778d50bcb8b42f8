// The pages a station engineer reads without the source stay true to it:
// the catalogue of docs/records.md is the plug-in's error table (code, text,
// step, as errorcodetable prints it) with what the operator should check,
// every error code in the plug-in's sources is in it, the summary
// record's columns are all described, and the README names the test labels
// there are.
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {
// Any error code anywhere in a line, such as ERR250-2; codesInPlugin collects these.
const QRegularExpression cCode("ERR[0-9]+-[0-9]+");
// Only a table row whose first cell is a code. MultilineOption lets ^ match after each line feed,
// so the whole page yields every row's code in group 1.
const QRegularExpression cCatalogueRow("^\\| (ERR[0-9]+-[0-9]+) \\|", QRegularExpression::MultilineOption);
// recordColumnsDescribed wants rows numbered 1 to this count and no row after it.
constexpr int cRecordColumns = 15;
const QString cLabelsHead = "All Labels:";

QString sourceDir()
{
    return qEnvironmentVariable("FIXTURE_SOURCE_DIR");
}

QString readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so the checks fail instead of the test
    // stopping.
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

QSet<QString> matches(const QRegularExpression& re, const QString& text, int group)
{
    QSet<QString> found;
    auto it = re.globalMatch(text);
    while (it.hasNext())
        found.insert(it.next().captured(group));
    return found;
}

// The codes in the plug-in's own sources, comments left out.
QSet<QString> codesInPlugin()
{
    QSet<QString> codes;
    QDirIterator it(sourceDir() + "/plugins", {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        for (const QString& line : readFile(it.next()).split('\n')) {
            // Only lines that start with // are dropped; a code after code on the same line still
            // counts.
            const QString code = line.trimmed().startsWith("//") ? QString() : line;
            codes += matches(cCode, code, 0);
        }
    }
    return codes;
}

QString recordsPage()
{
    return readFile(sourceDir() + "/docs/records.md");
}

// The catalogue's rows by code, each as its cells.
QMap<QString, QStringList> catalogueRows(const QString& page)
{
    QMap<QString, QStringList> rows;
    for (const QString& line : page.split('\n')) {
        if (!cCatalogueRow.match(line).hasMatch())
            continue;
        // Strips the leading "| " and trailing " |", then splits on " | ". For example, "| ERR0-4
        // | text | step | check |" gives four cells, with the code first.
        const QStringList cells = line.mid(2, line.size() - 4).split(" | ");
        rows.insert(cells.first(), cells);
    }
    return rows;
}

QStringList sorted(const QSet<QString>& set)
{
    QStringList list = set.values();
    list.sort();
    return list;
}
} // namespace

class tst_Docs : public QObject
{
    Q_OBJECT
private slots:
    void errorCatalogueIsTheTable();
    void errorCatalogueMatchesThePlugin();
    void recordColumnsDescribed();
    void readmeNamesTheTestLabels();
};

void tst_Docs::errorCatalogueIsTheTable()
{
    QProcess tool;
    tool.start(qEnvironmentVariable("FIXTURE_BIN_DIR") + "/errorcodetable", {"--tsv"});
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 0);
    QStringList table = QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(table.value(0), QString("code\ttext\tstep"));
    table.removeFirst();
    const QMap<QString, QStringList> page = catalogueRows(recordsPage());
    // Rows are keyed by code, so equal counts plus a match for each table code leave no extra rows
    // on the page.
    QCOMPARE(page.size(), table.size());
    for (const QString& entry : qAsConst(table)) {
        const QStringList cells = entry.split('\t');
        const QStringList row = page.value(cells.first());
        QCOMPARE(row.mid(0, 3), cells);
        // The fourth cell is what the operator should check; the tool does not print it, and it
        // must not be blank.
        QVERIFY2(row.size() == 4 && !row.last().trimmed().isEmpty(), qPrintable(cells.first()));
    }
}

void tst_Docs::errorCatalogueMatchesThePlugin()
{
    const QSet<QString> written = codesInPlugin();
    QVERIFY2(written.size() >= 10, qPrintable(sorted(written).join(' ')));
    const QSet<QString> catalogued = matches(cCatalogueRow, recordsPage(), 1);
    // Both differences must be empty, so the page and the sources list the same codes; the sorted
    // lists show which codes differ.
    QCOMPARE(sorted(written - catalogued), QStringList());
    QCOMPARE(sorted(catalogued - written), QStringList());
}

void tst_Docs::recordColumnsDescribed()
{
    const QString page = recordsPage();
    const int start = page.indexOf("## The summary record");
    QVERIFY(start >= 0);
    // The section runs to the next "## " heading. When there is none, indexOf's -1 makes the
    // length negative, and mid takes the rest of the page.
    const QString section = page.mid(start, page.indexOf("\n## ", start + 1) - start);
    for (int column = 1; column <= cRecordColumns; ++column)
        QVERIFY2(section.contains(QString("\n| %1 | ").arg(column)), qPrintable(QString::number(column)));
    QVERIFY(!section.contains(QString("\n| %1 | ").arg(cRecordColumns + 1)));
}

// The README's list of labels is the one CTest has for this build.
void tst_Docs::readmeNamesTheTestLabels()
{
    QProcess ctest;
    // Runs one folder above the binaries, in the build folder where CTest finds this build's
    // tests.
    ctest.setWorkingDirectory(qEnvironmentVariable("FIXTURE_BIN_DIR") + "/..");
    ctest.start("ctest", {"--print-labels"});
    QVERIFY(ctest.waitForFinished(30000));
    QCOMPARE(ctest.exitCode(), 0);
    const QString printed = QString::fromUtf8(ctest.readAllStandardOutput());
    const int listStart = printed.indexOf(cLabelsHead);
    QVERIFY2(listStart >= 0, qPrintable(printed));
    QStringList labels = printed.mid(listStart + cLabelsHead.size()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    labels.sort();
    QVERIFY(labels.size() >= 10);

    const QString readme = readFile(sourceDir() + "/README.md");
    const QRegularExpression sentence("Labels \\(as\\s+`ctest --print-labels` lists them\\):\\s+([^.]+)\\.");
    const QRegularExpressionMatch list = sentence.match(readme);
    QVERIFY2(list.hasMatch(), "README.md: no 'Labels (as `ctest --print-labels` lists them): ...' sentence");
    // The capture runs to the sentence's first full stop and is split at commas; both lists are
    // sorted, so order does not matter.
    QStringList named = list.captured(1).split(QRegularExpression(",\\s+"));
    named.sort();
    QCOMPARE(named, labels);
}

QTEST_GUILESS_MAIN(tst_Docs)
#include "tst_docs.moc"
