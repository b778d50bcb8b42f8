// The scripted operator's file format: steps, answers, triggers, errors.
#include "tcscriptedoperator.h"
#include <QDir>
#include <QTest>

class tst_OperatorScript : public QObject
{
    Q_OBJECT
private slots:
    void readsEverything();
    void errors_data();
    void errors();
    void shippedScriptsParse();
};

// One text that uses every command kind. The comment and timeout lines add no step, "on" lines
// become answers, and "when" lines become triggers.
void tst_OperatorScript::readsEverything()
{
    tcOperatorScript s;
    QString error;
    QVERIFY2(tcOperatorScript::parse("# comment\ntimeout 90\nscan 1234 80-004410 Daughter 12-34-56 B\n"
                                     "work-order \"1-2-3\"\nlog-path\nlog-path /tmp/x\nport\nrun\nopen-device\n"
                                     "await serialNumSpinBox 57\n"
                                     "on \"Please connect to\" open-device ok\n"
                                     "on \"Cancellation Reason\" reason \"Custom...\" \"Smoke from J4\"\n"
                                     "on Password type plovertin\n"
                                     "when console \"login:\" cancel\n",
                                     &s, &error),
             qPrintable(error));
    QCOMPARE(s.timeoutS, 90);
    // Eight steps: scan, work-order, two log-path, port, run, open-device and await.
    QCOMPARE(s.steps.size(), 8);
    QCOMPARE(s.steps[0].kind, tcOperatorScript::tcStep::eScan);
    QCOMPARE(s.steps[0].text, QString("1234 80-004410 Daughter 12-34-56 B"));
    // The quotes around the work-order text are stripped. A log-path without a path gives a null
    // text rather than an error.
    QCOMPARE(s.steps[1].text, QString("1-2-3"));
    QCOMPARE(s.steps[2].text, QString());
    QCOMPARE(s.steps[3].text, QString("/tmp/x"));
    QCOMPARE(s.steps[5].kind, tcOperatorScript::tcStep::eRun);
    QCOMPARE(s.steps[7].kind, tcOperatorScript::tcStep::eAwait);
    // await takes a field name, then the text it waits for in that field.
    QCOMPARE(s.steps[7].field, QString("serialNumSpinBox"));
    QCOMPARE(s.steps[7].text, QString("57"));
    QCOMPARE(s.answers.size(), 3);
    QCOMPARE(s.answers[0].match, QString("Please connect to"));
    // The words between the quoted match and the last word are device actions, and the last word
    // ("ok") is the button.
    QCOMPARE(s.answers[0].deviceActions, QStringList{"open-device"});
    QCOMPARE(s.answers[0].button, QString("ok"));
    // reason takes two texts: the choice to pick and the custom text typed with it.
    QCOMPARE(s.answers[1].text, QString("Custom..."));
    QCOMPARE(s.answers[1].customText, QString("Smoke from J4"));
    // An unquoted single-word match is accepted, and type keeps its argument in text.
    QCOMPARE(s.answers[2].text, QString("plovertin"));
    QCOMPARE(s.triggers.size(), 1);
    // The "console" source sets onConsole, so the trigger watches console output rather than the
    // status log.
    QVERIFY(s.triggers[0].onConsole);
    QCOMPARE(s.triggers[0].match, QString("login:"));
}

void tst_OperatorScript::errors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    // Errors count lines from 1 and quote the whole offending line, so a run with an argument is
    // reported as an unknown command.
    QTest::newRow("unknown command") << "run\njump\n" << "line 2: unknown or malformed command 'jump'";
    QTest::newRow("run with an argument") << "run now\n" << "line 1: unknown or malformed command 'run now'";
    QTest::newRow("scan without label") << "scan\n" << "line 1: scan: the text is missing";
    QTest::newRow("await without a text") << "await serialNumSpinBox\n"
                                          << "line 1: await: expected a field name and a text";
    QTest::newRow("unbalanced quotes") << "on \"Test Script ok\n" << "line 1: unbalanced quotes";
    // An answer must be exactly one known word after any device actions, so an action alone leaves
    // an empty answer and is rejected.
    QTest::newRow("unknown answer") << "on \"x\" maybe\n" << "line 1: on: cannot read the answer 'maybe'";
    QTest::newRow("two answers") << "on \"x\" yes no\n" << "line 1: on: cannot read the answer 'yes no'";
    QTest::newRow("answer missing") << "on \"x\" open-device\n" << "line 1: on: cannot read the answer ''";
    QTest::newRow("bad trigger source")
        << "when screen \"x\" cancel\n" << "line 1: when: expected 'when status|console \"text\" cancel|open-device|close-device|close-window|exit|quit|killed'";
    QTest::newRow("bad timeout") << "timeout soon\n" << "line 1: timeout: expected a number of seconds";
    // The timeout must be a positive whole number of seconds; both a word and 0 are refused.
    QTest::newRow("zero timeout") << "timeout 0\n" << "line 1: timeout: expected a number of seconds";
}

// A faulty script names its line and leaves the caller's script untouched.
void tst_OperatorScript::errors()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    tcOperatorScript s;
    s.timeoutS = 7;
    QString why;
    QVERIFY(!tcOperatorScript::parse(text, &s, &why));
    QCOMPARE(why, error);
    QCOMPARE(s.timeoutS, 7);
}

void tst_OperatorScript::shippedScriptsParse()
{
    const QDir dir(qEnvironmentVariable("FIXTURE_SOURCE_DIR") + "/sim/operator");
    const QStringList files = dir.entryList({"*.op"});
    // Requiring healthy.op makes an empty or misplaced folder fail instead of passing with no
    // files checked.
    QVERIFY(files.contains("healthy.op"));
    for (const QString& file : files) {
        tcOperatorScript s;
        QString error;
        QVERIFY2(tcOperatorScript::load(dir.filePath(file), &s, &error), qPrintable(error));
        // A shipped script must also do something: at least one step, not only answers or
        // triggers.
        QVERIFY(!s.steps.isEmpty());
    }
}

QTEST_MAIN(tst_OperatorScript)
#include "tst_operatorscript.moc"
