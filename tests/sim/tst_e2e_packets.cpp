// Whole production runs with the board behind a USB serial adapter: its
// output, prompts and tagged lines included, arrives cut at arbitrary points
// and paced. Each run must leave the records of the unsplit run.
#include "fixturerun.h"
#include <QMap>
#include <QRegularExpression>
#include <QTest>

namespace {
const QString cStatusLog = "Connection-*.log";
const QString cConsoleLog = "Console-*.log";
constexpr int cTimeColumn = 8;
const QStringList cSeeds = {"1", "29", "4242"};
const QStringList cScenarios = {"healthy", "respond-no-partialfail"};
// Time stamps and the run's own folder are the only things allowed to differ.
const QList<QPair<QRegularExpression, QString>> cVarying = {
    {QRegularExpression("\\d{4}-\\d{2}-\\d{2}[-T ]\\d{2}[-:]\\d{2}[-:]\\d{2}"), "<stamp>"},
    {QRegularExpression("\\d{1,2}/\\d{1,2}/\\d{4} \\d{1,2}:\\d{2}:\\d{2}( [AP]M)?"), "<stamp>"},
    {QRegularExpression("\\d{1,2}:\\d{2}:\\d{2}(\\.\\d+)?( [AP]M)?"), "<time>"},
};

QString withoutStamps(QString text, const QString& logs)
{
    text.replace(logs, "<logs>");
    for (const auto& v : cVarying)
        text.replace(v.first, v.second);
    return text;
}

struct tcRecords
{
    QString status;
    QString console;
    QStringList record;
    qint64 elapsedMs = 0;
};
} // namespace

class tst_E2EPackets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sameRecordsAsUnsplit_data();
    void sameRecordsAsUnsplit();

private:
    static QString operatorFor(const QString& scenario);
    // One run; false when it did not finish or left no single record.
    static bool run(const QString& scenario, const QStringList& boardArgs, tcRecords* out, QByteArray* why);

    QMap<QString, tcRecords> unsplit;
};

QString tst_E2EPackets::operatorFor(const QString& scenario)
{
    return FixtureRun::healthyOperator(scenario == "respond-no-partialfail" ? "on \"green status LED\" no" : "");
}

bool tst_E2EPackets::run(const QString& scenario, const QStringList& boardArgs, tcRecords* out, QByteArray* why)
{
    FixtureRun r;
    r.boardArgs = boardArgs;
    const bool finished = r.start(scenario, operatorFor(scenario));
    *why = r.output + r.errors;
    const QList<QStringList> records = r.records();
    if (!finished || records.size() != 1)
        return false;
    out->status = withoutStamps(r.text(cStatusLog), r.logs());
    out->console = withoutStamps(r.text(cConsoleLog), r.logs());
    out->record = records[0];
    out->record[cTimeColumn] = "<stamp>";
    out->elapsedMs = r.elapsedMs;
    return true;
}

// The unsplit runs each scenario is held to.
void tst_E2EPackets::initTestCase()
{
    for (const QString& scenario : cScenarios) {
        QByteArray why;
        QVERIFY2(run(scenario, {}, &unsplit[scenario], &why), why.constData());
        QVERIFY(unsplit[scenario].status.contains("| Test Set Summary: "));
    }
    QCOMPARE(unsplit["healthy"].record[6], QString("True"));
    QCOMPARE(unsplit["respond-no-partialfail"].record[7], QString("ERR260-1 "));
}

void tst_E2EPackets::sameRecordsAsUnsplit_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("seed");
    for (const QString& scenario : cScenarios) {
        for (const QString& seed : cSeeds)
            QTest::newRow(qPrintable(scenario + ", seed " + seed)) << scenario << seed;
    }
}

void tst_E2EPackets::sameRecordsAsUnsplit()
{
    QFETCH(QString, scenario);
    QFETCH(QString, seed);
    tcRecords cut;
    QByteArray why;
    QVERIFY2(run(scenario, {"--packets", seed}, &cut, &why), why.constData());
    const tcRecords& whole = unsplit[scenario];
    qInfo("%s: %lld ms unsplit, %lld ms in pieces", qPrintable(scenario), whole.elapsedMs, cut.elapsedMs);
    QCOMPARE(cut.status, whole.status);
    QCOMPARE(cut.record, whole.record);
#ifdef FIXTURE_COMPARE_CONSOLE_LOG
    QCOMPARE(cut.console, whole.console);
#endif
}

QTEST_GUILESS_MAIN(tst_E2EPackets)
#include "tst_e2e_packets.moc"
