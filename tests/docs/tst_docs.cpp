// The pages a station engineer reads without the source stay true to it:
// every error code the plug-in writes is in the catalogue of
// docs/records.md, the catalogue lists no code the plug-in does not write,
// and the summary record's columns are all described.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {
const QRegularExpression cCode("ERR[0-9]+-[0-9]+");
const QRegularExpression cCatalogueRow("^\\| (ERR[0-9]+-[0-9]+) \\|", QRegularExpression::MultilineOption);
constexpr int cRecordColumns = 15;

QString sourceDir()
{
    return qEnvironmentVariable("FIXTURE_SOURCE_DIR");
}

QString readFile(const QString& path)
{
    QFile file(path);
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
    void errorCatalogueMatchesThePlugin();
    void recordColumnsDescribed();
};

void tst_Docs::errorCatalogueMatchesThePlugin()
{
    const QSet<QString> written = codesInPlugin();
    QVERIFY2(written.size() >= 10, qPrintable(sorted(written).join(' ')));
    const QSet<QString> catalogued = matches(cCatalogueRow, recordsPage(), 1);
    QCOMPARE(sorted(written - catalogued), QStringList());
    QCOMPARE(sorted(catalogued - written), QStringList());
}

void tst_Docs::recordColumnsDescribed()
{
    const QString page = recordsPage();
    const int start = page.indexOf("## The summary record");
    QVERIFY(start >= 0);
    const QString section = page.mid(start, page.indexOf("\n## ", start + 1) - start);
    for (int column = 1; column <= cRecordColumns; ++column)
        QVERIFY2(section.contains(QString("\n| %1 | ").arg(column)), qPrintable(QString::number(column)));
    QVERIFY(!section.contains(QString("\n| %1 | ").arg(cRecordColumns + 1)));
}

QTEST_GUILESS_MAIN(tst_Docs)
#include "tst_docs.moc"
