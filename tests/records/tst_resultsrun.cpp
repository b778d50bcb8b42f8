// A run of the panel leaves its row and step rows in the station's results
// file, after its own files; trouble with that file never costs the run.
#include "common/testenv.h"
#include "engine/engineharness.h"
#include "tcsettings.h"
#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVariant>

namespace {
// Connection name used only by column(). Each call adds it and removes it again, so calls can
// follow one another without clashing.
const char* const cReader = "reader";

// Reads one column of `file` through a connection of its own.
QVariantList column(const QString& file, const QString& sql)
{
    QVariantList values;
    {
        // The inner block ends the database handle and its query before removeDatabase below. Qt
        // warns about a connection removed while still in use, and stops its queries.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", cReader);
        db.setDatabaseName(file);
        // A file that cannot be opened gives an empty list. The test's comparison then fails,
        // rather than the test stopping here.
        if (db.open()) {
            QSqlQuery query(sql, db);
            while (query.next())
                values << query.value(0);
        }
    }
    QSqlDatabase::removeDatabase(cReader);
    return values;
}

} // namespace

// Each test drives a whole run through EngineHarness, clicking Run as an operator would. It then
// reads what the run left in the results file.
class tst_ResultsRun : public QObject
{
    Q_OBJECT

private slots:
    void runLeavesItsRows();
    void settingNamesTheFile();
    void stationNameFromTheSetting_data();
    void stationNameFromTheSetting();
    void damagedFileMovedAsideRunKept();
    void fullDiskIsReported();
};

void tst_ResultsRun::runLeavesItsRows()
{
    EngineHarness h;
    tcScriptedStep* first = h.scripted(ePass);
    first->setName("Power Override Test");
    // This step gets no name. By the expected rows below, it is stored under the section of the
    // step before it.
    tcScriptedStep* second = h.scripted(eFail)->withError("ERR230-1 Power override not grounded");
    tcScriptedStep* third = h.scripted(ePass);
    third->setName("HDMI Output");
    h.useSteps({first, second, third});
    h.clickRun();

    // When no setting names another file, the results file is results.sqlite in the harness's log
    // base.
    const QString file = QDir(h.logBase()).filePath("results.sqlite");
    QVERIFY(QFile::exists(file));
    // No system message means storing the run raised neither a warning nor an error.
    QCOMPARE(h.answers().systemMessages(), QStringList());
    QCOMPARE(column(file, "SELECT serial_number FROM runs"), QVariantList{EngineHarness::cDeviceSerial});
    QCOMPARE(column(file, "SELECT passed FROM runs"), QVariantList{0});
    // failure_codes holds only the error text up to its first blank, "ERR230-1", without the words
    // after it.
    QCOMPARE(column(file, "SELECT failure_codes FROM runs"), QVariantList{"ERR230-1"});
    QCOMPARE(column(file, "SELECT work_order FROM runs"), QVariantList{EngineHarness::cWorkOrder});
    QCOMPARE(column(file, "SELECT summary_file FROM runs"), QVariantList{h.logFolder() + h.summaryFile()});
    QCOMPARE(column(file, "SELECT section FROM steps ORDER BY position"),
             (QVariantList{"Power Override Test", "Power Override Test", "HDMI Output"}));
    QCOMPARE(column(file, "SELECT result FROM steps ORDER BY position"), (QVariantList{ePass, eFail, ePass}));
    // One outbox row for the one run stored.
    QCOMPARE(column(file, "SELECT COUNT(*) FROM outbox"), QVariantList{1});
}

void tst_ResultsRun::settingNamesTheFile()
{
    EngineHarness h;
    const QString chosen = QDir(h.logBase()).filePath("elsewhere/line.sqlite");
    // The chosen folder is made first: a store given a path in a folder that does not exist fails
    // to write.
    QVERIFY(QDir().mkpath(QFileInfo(chosen).path()));
    TestEnv::setFixture("resultsDatabase", chosen);
    h.useSteps({h.scripted(ePass)});
    h.clickRun();
    // The first run used the harness's serial, 57 by the expected rows. The second uses 58, and
    // both go into the chosen file.
    h.serialSpin()->setValue(58);
    h.clickRun();

    QCOMPARE(column(chosen, "SELECT serial_number FROM runs ORDER BY serial_number"), (QVariantList{57, 58}));
    // Once the setting names another file, the default file is never made.
    QVERIFY(!QFile::exists(QDir(h.logBase()).filePath("results.sqlite")));
}

// The value column, when valid, sets the name through TestEnv instead of an ini line. The stored
// column is what station_name must hold.
void tst_ResultsRun::stationNameFromTheSetting_data()
{
    // Either a line the administrator typed into the settings file, or a
    // value the store wrote itself.
    QTest::addColumn<QString>("iniLine");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("stored");
    QTest::newRow("no name set") << "" << QVariant() << "";
    QTest::newRow("a name") << "stationName=Line 2 bench A" << QVariant() << "Line 2 bench A";
    QTest::newRow("quoted, with blanks around") << "stationName=\"  Bench A, left \"" << QVariant() << "Bench A, left";
    // QSettings reads an unquoted comma as a list of two strings. The stored name shows them
    // joined again by a comma and a blank.
    QTest::newRow("comma left unquoted") << "stationName=Bench A, left" << QVariant() << "Bench A, left";
    QTest::newRow("blanks only") << "stationName=\"   \"" << QVariant() << "";
    // The escape byte and the line break are stored as the visible text \x1b and \n, so the stored
    // name holds neither character.
    QTest::newRow("escape and line break") << "" << QVariant(QString("Bench\x1b[2J\nA")) << "Bench\\x1b[2J\\nA";
}

// The station's name as the administrator set it, in the run's row beside
// the address, read back from the file by another process; the summary
// file keeps its name by the address, its record its 15 columns.
void tst_ResultsRun::stationNameFromTheSetting()
{
    QFETCH(QString, iniLine);
    QFETCH(QVariant, value);
    QFETCH(QString, stored);
    EngineHarness h;
    {
        QFile ini(h.settingsFile());
        // Below what the test station holds already (its run mode).
        QVERIFY(ini.open(QIODevice::Append));
        // The leading line break keeps the group header off the end of the file's last line.
        ini.write(("\n[TestFixture]\n" + iniLine + "\n").toUtf8());
    }
    // sync makes the settings object reread the file that was written behind its back.
    tcSettings::getSettings()->sync();
    if (value.isValid())
        TestEnv::setFixture("stationName", value);
    h.useSteps({h.scripted(ePass)});
    h.clickRun();

    // The address is the hardware address, colons removed, of the first interface that is not
    // loopback.
    QString address;
    for (const QNetworkInterface& netInterface : QNetworkInterface::allInterfaces()) {
        if (!netInterface.flags().testFlag(QNetworkInterface::IsLoopBack)) {
            address = netInterface.hardwareAddress().remove(':');
            break;
        }
    }
    const QString file = QDir(h.logBase()).filePath("results.sqlite");
    // The brackets make an empty or blank-padded name visible in the comparison.
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT '[' || station || '][' || station_name || ']' FROM runs"),
             QStringList{"[" + address + "][" + stored + "]"});
    // A test station's runs are simulated ones, the administrator's lines kept beside it.
    QCOMPARE(TestEnv::queriedElsewhere(file, "SELECT run_mode FROM runs"), QStringList{"simulation"});
    QVERIFY2(h.summaryFile().endsWith(" " + address + ".log"), qPrintable(h.summaryFile()));
    QCOMPARE(h.summaryLines().size(), 1);
    // 14 commas mean 15 columns. A name with a comma adds none, so the name is not part of the
    // summary record.
    QCOMPARE(h.summaryLines().first().count(','), 14);
}

void tst_ResultsRun::damagedFileMovedAsideRunKept()
{
    EngineHarness h;
    const QString file = QDir(h.logBase()).filePath("results.sqlite");
    {
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // 500 copies of a 17-byte line make 8500 bytes of text with no database header.
        damaged.write(QByteArray("no database here\n").repeated(500));
    }
    h.useSteps({h.scripted(ePass)});
    h.clickRun();

    const QStringList messages = h.answers().systemMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith("warning: The results database was damaged. It was moved to " + file + ".damaged-"),
             qPrintable(messages[0]));
    QCOMPARE(h.summaryLines().size(), 1);
    // A new results file was made in the damaged file's place, and it holds this run.
    QCOMPARE(column(file, "SELECT serial_number FROM runs"), QVariantList{EngineHarness::cDeviceSerial});
    QCOMPARE(QDir(h.logBase()).entryList({"results.sqlite.damaged-*"}, QDir::Files).size(), 1);
}

void tst_ResultsRun::fullDiskIsReported()
{
    // On Linux, every write to /dev/full fails as if the disk were full.
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full to stand for a full disk");
    EngineHarness h;
    const QString file = QDir(h.logBase()).filePath("results.sqlite");
    // The results file is a symbolic link to /dev/full, so each write of the store fails.
    QVERIFY(QFile::link("/dev/full", file));
    h.useSteps({h.scripted(ePass)});
    h.clickRun();

    QCOMPARE(h.answers().systemMessages(), QStringList{"critical: Cannot write results database: " + file});
    // The run's own records are complete.
    QCOMPARE(h.summaryLines().size(), 1);
    // Run Tests is shown again: the run finished even though the store failed.
    QCOMPARE(h.button()->text(), QString("Run Tests"));
}

// QTEST_MAIN, not the GUI-less form, because the harness works the panel's widgets.
QTEST_MAIN(tst_ResultsRun)
#include "tst_resultsrun.moc"
