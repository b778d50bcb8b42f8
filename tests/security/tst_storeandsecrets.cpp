// The settings store is outside input: wrong types load without harm and a
// stored port name never chooses a file. The debug password never lands in
// a log, a file or an output stream.
#include "common/dialoganswerer.h"
#include "common/testenv.h"
#include "engine/engineharness.h"
#include "tcsettings.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <limits>

namespace {
const QString cGroup = "TestFixture";
const QString cPassword = "plovertin";
// A wrong guess is typed by the same hands: it must not be written either.
const QString cNearMiss = "plovertinX";
const QString cPasswordTitle = "Enter Password";
const QString cIncorrectTitle = "Incorrect Password";

using tTable = QMap<QString, int>;

QStringList capturedOutput;

void captureOutput(QtMsgType, const QMessageLogContext&, const QString& text)
{
    capturedOutput << text;
}

// Writes an INI file by hand, as a damaged or edited store would be.
void writeRaw(const QString& file, const QByteArray& body)
{
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write("[TestFixture]\n" + body);
}

bool containsSecret(const QByteArray& bytes, const QString& secret)
{
    const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
    return bytes.contains(secret.toUtf8()) || bytes.contains(utf16);
}
} // namespace

class tst_StoreAndSecrets : public QObject
{
    Q_OBJECT

private slots:
    void wrongTypesLoad_data();
    void wrongTypesLoad();
    void storedPortNeverChoosesAFile_data();
    void storedPortNeverChoosesAFile();
    void debugPasswordNeverWritten();
};

void tst_StoreAndSecrets::wrongTypesLoad_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QVariant>("insertions");
    QTest::addColumn<QVariant>("daughterCards");
    QTest::addColumn<tTable>("expectedInsertions");
    QTest::addColumn<tTable>("expectedDaughterCards");

    const QVariant none;
    QTest::newRow("text where a map is expected")
        << QByteArray("insertions=not a map\ndaughterCards=1234\n") << none << none << tTable() << tTable();
    QTest::newRow("list where a map is expected")
        << QByteArray("insertions=1, 2, 3\ndaughterCards=@Invalid()\n") << none << none << tTable() << tTable();
    QTest::newRow("broken variant blobs")
        << QByteArray("insertions=@Variant(\\0\\0\\0\\b\\0\\0\ndaughterCards=@ByteArray(\\xff\n") << none << none
        << tTable() << tTable();
    QTest::newRow("non-numbers in the wear tables")
        << QByteArray() << QVariant(QVariantMap{{"1234", "many"}, {"77", QVariantList{1, 2}}, {"5", "12"}})
        << QVariant(QVariantMap{{"1234", QVariantMap{{"x", 1}}}, {"9", true}})
        << tTable{{"1234", 0}, {"77", 0}, {"5", 12}} << tTable{{"1234", 0}, {"9", 0}};
    QTest::newRow("numbers beyond an int are held, not wrapped")
        << QByteArray() << QVariant(QVariantMap{{"1", "1e99"}, {"2", qlonglong(1) << 40}, {"3", "-1e99"}})
        << QVariant(QVariantMap{{"4", "nan"}})
        << tTable{{"1", std::numeric_limits<int>::max()}, {"2", std::numeric_limits<int>::max()},
                  {"3", std::numeric_limits<int>::min()}}
        << tTable{{"4", 0}};
}

// Loads the damaged store, then proves the tables it saves are clean: a
// second panel loads them back unchanged.
void tst_StoreAndSecrets::wrongTypesLoad()
{
    QFETCH(QByteArray, raw);
    QFETCH(QVariant, insertions);
    QFETCH(QVariant, daughterCards);
    QFETCH(tTable, expectedInsertions);
    QFETCH(tTable, expectedDaughterCards);
    TestEnv env;
    DialogAnswerer answers;
    if (!raw.isEmpty()) {
        writeRaw(env.settingsFile(), raw);
    } else {
        QSettings store(env.settingsFile(), QSettings::IniFormat);
        store.beginGroup(cGroup);
        store.setValue("insertions", insertions);
        store.setValue("daughterCards", daughterCards);
        store.endGroup();
    }
    tcSettings::setStoreFile(env.settingsFile());

    {
        tcTestFixtureControlWidget panel(nullptr);
        QCOMPARE(panel.insertionTable(), expectedInsertions);
        QCOMPARE(panel.daughterCardTable(), expectedDaughterCards);
    }
    tcSettings::setStoreFile(env.settingsFile());
    tcTestFixtureControlWidget again(nullptr);
    QCOMPARE(again.insertionTable(), expectedInsertions);
    QCOMPARE(again.daughterCardTable(), expectedDaughterCards);
}

void tst_StoreAndSecrets::storedPortNeverChoosesAFile_data()
{
    QTest::addColumn<QString>("storedPort");
    QTest::newRow("a system file") << "/etc/passwd";
    QTest::newRow("climbing path") << "../../../../dev/null";
    QTest::newRow("a device that is not a listed port") << "/dev/zero";
    QTest::newRow("a name with a line break") << "ttyS0\n/etc/shadow";
}

// Only a port the system lists can be chosen; a stored name that is not
// listed falls back on a listed one and is reported when the panel shows.
void tst_StoreAndSecrets::storedPortNeverChoosesAFile()
{
    QFETCH(QString, storedPort);
    TestEnv env;
    DialogAnswerer answers;
    {
        QSettings store(env.settingsFile(), QSettings::IniFormat);
        store.setValue(cGroup + "/port", storedPort);
    }
    tcSettings::setStoreFile(env.settingsFile());
    tcTestFixtureControlWidget panel(nullptr);
    const QComboBox* ports = panel.findChild<QComboBox*>("serialPortComboBox");
    QVERIFY(panel.serialPortName() != storedPort);
    QVERIFY(panel.serialPortName().isEmpty() || ports->findText(panel.serialPortName()) >= 0);
    panel.show();
    QTRY_VERIFY(!answers.systemMessages().isEmpty());
    QVERIFY(answers.systemMessages().first().contains("Can't find last used serial port: " + storedPort));
}

// Debug mode is entered the way an operator does (a wrong guess first), a run
// is made, the settings are saved; then every file of the run and the store,
// the panes and the output streams are searched for the password.
void tst_StoreAndSecrets::debugPasswordNeverWritten()
{
    capturedOutput.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureOutput);
    {
        EngineHarness h;
        auto* debugBox = h.panel()->findChild<QCheckBox*>("debugModeCheckBox");
        h.answers().input(cPasswordTitle, cNearMiss).button(cIncorrectTitle, QMessageBox::Ok);
        debugBox->click();
        QTRY_VERIFY(h.answers().allAnswered());
        QVERIFY(!debugBox->isChecked());

        h.answers().input(cPasswordTitle, cPassword);
        debugBox->click();
        QTRY_VERIFY(h.answers().allAnswered());
        QVERIFY(debugBox->isChecked());
        QVERIFY(h.panel()->findChild<QPushButton*>("sessionEditPushButton")->isEnabled());

        h.useSteps({h.scripted(ePass)});
        h.clickRun();
        QVERIFY(!h.summaryFile().isEmpty());
        h.panel()->saveSettings();
        tcSettings::getSettings()->sync();

        const QString root = QFileInfo(h.logBase()).absolutePath();
        int searched = 0;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            for (const QString& secret : {cPassword, cNearMiss})
                QVERIFY2(!containsSecret(bytes, secret), qPrintable(file.fileName()));
            ++searched;
        }
        // Status log, console log, summary and the settings store at least.
        QVERIFY2(searched >= 4, qPrintable(QString::number(searched)));
        for (const QString& secret : {cPassword, cNearMiss}) {
            QVERIFY(!h.statusText().contains(secret));
            QVERIFY(!h.consolePane()->toPlainText().contains(secret));
            QVERIFY(!h.answers().systemMessages().join('\n').contains(secret));
        }
    }
    qInstallMessageHandler(previous);
    for (const QString& secret : {cPassword, cNearMiss})
        QVERIFY2(!capturedOutput.join('\n').contains(secret), qPrintable(capturedOutput.join('\n')));
}

QTEST_MAIN(tst_StoreAndSecrets)
#include "tst_storeandsecrets.moc"
