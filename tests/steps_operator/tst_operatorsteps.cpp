// The operator's prompt and yes/no question: the message boxes they show,
// what each answer logs and returns, and cancelling through them.
#include "common/dialoganswerer.h"
#include "common/testenv.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "steps/tctestprompt.h"
#include "steps/tctestquestion.h"
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {
// The box texts double as the keys by which DialogAnswerer finds each box; cConfirm marks the
// confirmation that follows a Cancel.
const QString cTitle = "Operator";
const QString cPromptText = "Disable the resistor box and then click OK to continue.";
const QString cQuestion = "Did the camera turn on?";
const QString cError = "ERR230-1 Power override not grounded";
const QString cConfirm = "Are you sure you want to cancel the test?";

// The signals of a step as one ordered trace, e.g. "cancelTests", "logResult 3".
QStringList* traceSignals(tcTestStep* step, QObject* context)
{
    // The trace lives on the heap and is freed when the step is destroyed, so a test must read it
    // before deleting the step. Every connection has context as its receiver, so the lambdas are
    // dropped if the test object is destroyed first. Entries are appended in emission order.
    auto* trace = new QStringList;
    QObject::connect(step, &QObject::destroyed, context, [trace] { delete trace; });
    QObject::connect(step, &tcTestStep::cancelTests, context, [trace] { *trace << "cancelTests"; });
    QObject::connect(step, &tcTestStep::logResult, context,
                     [trace](teTestResult r) { *trace << QString("logResult %1").arg(int(r)); });
    QObject::connect(step, &tcTestStep::testError, context,
                     [trace](const QString& e, bool fatal) { *trace << QString("testError %1 %2").arg(e).arg(fatal); });
    return trace;
}
} // namespace

// init gives each test a new TestEnv and a new control panel, so the status log and failure list
// begin empty.
class tst_OperatorSteps : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void promptBoxSetup();
    void promptAnswers_data();
    void promptAnswers();
    void questionBoxSetup_data();
    void questionBoxSetup();
    void questionAnswers_data();
    void questionAnswers();
    void confirmedCancelSignalOrder_data();
    void confirmedCancelSignalOrder();
    void stepRunsAgainWithNewBox();

private:
    QString statusLog() const { return panel->statusLogText(); }
    void addAnswers(DialogAnswerer& answerer, const QStringList& answers, const QString& match);

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<tcTestFixtureControlWidget> panel;
};

void tst_OperatorSteps::init()
{
    env = std::make_unique<TestEnv>();
    panel = std::make_unique<tcTestFixtureControlWidget>(nullptr);
}

void tst_OperatorSteps::cleanup()
{
    // The panel goes before env because init made it after env.
    panel.reset();
    env.reset();
}

// Answers are given in order: "Ok", "Yes", "No", "Cancel" press that button
// of the step's box; "Esc" presses Escape; "confirm Yes"/"confirm No"
// answer the cancel confirmation.
void tst_OperatorSteps::addAnswers(DialogAnswerer& answerer, const QStringList& answers, const QString& match)
{
    // "confirm Yes" loses its 8-character "confirm " prefix through mid(8), leaving "Yes" for the
    // hash lookup. Each entry queues one answer, and they are used in the order the boxes open.
    static const QHash<QString, QMessageBox::StandardButton> buttons = {
        {"Ok", QMessageBox::Ok}, {"Yes", QMessageBox::Yes}, {"No", QMessageBox::No}, {"Cancel", QMessageBox::Cancel}};
    for (const QString& answer : answers) {
        // Escape is sent to the box itself rather than to a button.
        if (answer == "Esc")
            answerer.custom(match, [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
        else if (answer.startsWith("confirm "))
            answerer.button(cConfirm, buttons.value(answer.mid(8)));
        else
            answerer.button(match, buttons.value(answer));
    }
}

namespace {
// A message box as the operator meets it: title, text, buttons, default and
// escape button, and whether it has no parent.
QString boxSetup(QMessageBox* box)
{
    // arg(title, text) fills %1 and %2 together; each later arg fills the lowest marker still
    // left. The last field prints 1 when the box has no parent.
    return QString("%1|%2|%3|%4|%5|%6")
        .arg(box->windowTitle(), box->text())
        .arg(int(box->standardButtons()))
        .arg(int(box->standardButton(box->defaultButton())))
        .arg(int(box->standardButton(qobject_cast<QAbstractButton*>(box->escapeButton()))))
        .arg(box->parentWidget() == nullptr);
}

QString expectedSetup(const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                      int defaultButton, int escapeButton)
{
    // The expected string always ends in 1, so every box checked here must have no parent.
    return QString("%1|%2|%3|%4|%5|1").arg(title, text).arg(int(buttons)).arg(defaultButton).arg(escapeButton);
}
} // namespace

void tst_OperatorSteps::promptBoxSetup()
{
    tcTestPrompt prompt(panel.get(), cTitle, cPromptText);
    DialogAnswerer answerer;
    QString seen;
    // The box is matched by its text. Ok is clicked only to let runTest return.
    answerer.custom(cPromptText, [&seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        seen = boxSetup(box);
        box->button(QMessageBox::Ok)->click();
    });
    prompt.runTest();
    // A prompt box offers Ok and Cancel, with Ok as the default and Cancel as the escape button.
    QCOMPARE(seen, expectedSetup(cTitle, cPromptText, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok,
                                 QMessageBox::Cancel));
    QVERIFY(answerer.unexpected().isEmpty());
}

void tst_OperatorSteps::promptAnswers_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("logged"); // the button names, in order
    QTest::addColumn<QStringList>("trace");

    // A cancel that is not confirmed still logs its "Cancel" line but emits no cancelTests; only
    // the final Ok gives the result.
    QTest::newRow("ok") << QStringList{"Ok"} << int(eNone) << QStringList{"Ok"} << QStringList{"logResult 2"};
    QTest::newRow("cancel, not confirmed, then ok")
        << QStringList{"Cancel", "confirm No", "Ok"} << int(eNone) << QStringList{"Cancel", "Ok"}
        << QStringList{"logResult 2"};
    QTest::newRow("escape acts as cancel")
        << QStringList{"Esc", "confirm No", "Ok"} << int(eNone) << QStringList{"Cancel", "Ok"}
        << QStringList{"logResult 2"};
    QTest::newRow("cancel confirmed") << QStringList{"Cancel", "confirm Yes"} << int(eCancelled)
                                      << QStringList{"Cancel"} << QStringList{"cancelTests", "logResult 3"};
    // Each Cancel logs a line, but cancelTests is emitted only once, after the confirmed one.
    QTest::newRow("cancel twice, confirmed the second time")
        << QStringList{"Cancel", "confirm No", "Cancel", "confirm Yes"} << int(eCancelled)
        << QStringList{"Cancel", "Cancel"} << QStringList{"cancelTests", "logResult 3"};
}

void tst_OperatorSteps::promptAnswers()
{
    QFETCH(QStringList, answers);
    QFETCH(int, result);
    QFETCH(QStringList, logged);
    QFETCH(QStringList, trace);

    // Made with new so that its deletion at the end of the test frees the trace, after the trace
    // has been compared.
    auto* prompt = new tcTestPrompt(panel.get(), cTitle, cPromptText);
    prompt->setName("Resistor Box");
    QStringList* signalTrace = traceSignals(prompt, this);
    DialogAnswerer answerer;
    addAnswers(answerer, answers, cPromptText);

    QCOMPARE(int(prompt->runTest()), result);
    QVERIFY2(answerer.allAnswered(), qPrintable(answerer.seen().join("; ")));
    QVERIFY2(answerer.unexpected().isEmpty(), qPrintable(answerer.unexpected().join("; ")));
    QCOMPARE(*signalTrace, trace);

    // Header, then one line per answer; a confirmed cancel ends in its result line.
    const QString log = statusLog();
    // The header is a newline, then "+" and 79 dashes, then "| " and the step name.
    QVERIFY2(log.startsWith("\n+" + QString(79, '-') + "\n| Resistor Box\n"), qPrintable(log));
    for (const QString& name : logged) {
        const QString line = "* " + cPromptText + " [" + name + "]\n";
        QVERIFY2(log.contains(line), qPrintable(log));
    }
    // The count makes sure that no answer lines appear beyond those listed.
    QCOMPARE(log.count("* " + cPromptText + " ["), logged.size());
    QCOMPARE(log.endsWith("----> Cancelled\n"), result == eCancelled);
    // A prompt never logs Pass or Fail, whatever the answer.
    QVERIFY(!log.contains("----> Pass") && !log.contains("----> Fail"));
    QVERIFY(panel->failureList().isEmpty());
    delete prompt;
}

void tst_OperatorSteps::questionBoxSetup_data()
{
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("escape");
    // The escape button is the other yes/no answer, never Cancel.
    QTest::newRow("expects yes, escape is no") << int(QMessageBox::Yes) << int(QMessageBox::No);
    QTest::newRow("expects no, escape is yes") << int(QMessageBox::No) << int(QMessageBox::Yes);
}

void tst_OperatorSteps::questionBoxSetup()
{
    QFETCH(int, expected);
    QFETCH(int, escape);
    tcTestQuestion question(panel.get(), cTitle, cQuestion, expected, cError);
    DialogAnswerer answerer;
    QString seen;
    answerer.custom(cQuestion, [&seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        seen = boxSetup(box);
        // Yes is clicked only to end the run; what it returns is not checked here.
        box->button(QMessageBox::Yes)->click();
    });
    question.runTest();
    // A question box offers Yes, No and Cancel, with the expected answer as its default.
    QCOMPARE(seen, expectedSetup(cTitle, cQuestion, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                 expected, escape));
}

void tst_OperatorSteps::questionAnswers_data()
{
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<QStringList>("trace");

    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;
    QTest::newRow("expected yes") << yes << cError << QStringList{"Yes"} << int(ePass) << QStringList{"Yes"}
                                  << QStringList{"logResult 0"};
    QTest::newRow("expected no") << no << cError << QStringList{"No"} << int(ePass) << QStringList{"No"}
                                 << QStringList{"logResult 0"};
    QTest::newRow("wrong answer") << yes << cError << QStringList{"No"} << int(eFail) << QStringList{"No"}
                                  << QStringList{"testError " + cError + " 0", "logResult 1"};
    QTest::newRow("escape gives the unexpected answer")
        << no << cError << QStringList{"Esc"} << int(eFail) << QStringList{"Yes"}
        << QStringList{"testError " + cError + " 0", "logResult 1"};
    // An empty error text makes the question an inquiry: a wrong answer returns eFail but emits
    // neither testError nor logResult.
    QTest::newRow("inquiry, wrong answer: no error, no result")
        << yes << QString() << QStringList{"No"} << int(eFail) << QStringList{"No"} << QStringList{};
    QTest::newRow("inquiry, expected answer: no result")
        << yes << QString() << QStringList{"Yes"} << int(ePass) << QStringList{"Yes"} << QStringList{};
    QTest::newRow("cancel not confirmed, asked again")
        << yes << cError << QStringList{"Cancel", "confirm No", "Yes"} << int(ePass) << QStringList{"Cancel", "Yes"}
        << QStringList{"logResult 0"};
    QTest::newRow("cancel confirmed") << yes << cError << QStringList{"Cancel", "confirm Yes"} << int(eCancelled)
                                      << QStringList{"Cancel"} << QStringList{"cancelTests", "logResult 3"};
    // A confirmed cancel of an inquiry still emits cancelTests, but no logResult.
    QTest::newRow("inquiry cancel confirmed: no result")
        << no << QString() << QStringList{"Cancel", "confirm Yes"} << int(eCancelled) << QStringList{"Cancel"}
        << QStringList{"cancelTests"};
}

void tst_OperatorSteps::questionAnswers()
{
    QFETCH(int, expected);
    QFETCH(QString, errorText);
    QFETCH(QStringList, answers);
    QFETCH(int, result);
    QFETCH(QStringList, logged);
    QFETCH(QStringList, trace);

    auto* question = new tcTestQuestion(panel.get(), cTitle, cQuestion, expected, errorText);
    question->setName("Camera Power");
    QStringList* signalTrace = traceSignals(question, this);
    DialogAnswerer answerer;
    addAnswers(answerer, answers, cQuestion);

    QCOMPARE(int(question->runTest()), result);
    QVERIFY2(answerer.allAnswered(), qPrintable(answerer.seen().join("; ")));
    QVERIFY2(answerer.unexpected().isEmpty(), qPrintable(answerer.unexpected().join("; ")));
    QCOMPARE(*signalTrace, trace);

    const QString log = statusLog();
    QVERIFY2(log.contains("| Camera Power\n"), qPrintable(log));
    for (const QString& name : logged)
        QVERIFY2(log.contains("* " + cQuestion + " [" + name + "]\n"), qPrintable(log));
    QCOMPARE(log.count("* " + cQuestion + " ["), logged.size());
    // The failure list holds the error text only when the answer was wrong and an error text was
    // given.
    const bool wrongWithError = result == eFail && !errorText.isEmpty();
    QCOMPARE(panel->failureList(), wrongWithError ? QStringList{errorText} : QStringList{});
    delete question;
}

void tst_OperatorSteps::confirmedCancelSignalOrder_data()
{
    QTest::addColumn<bool>("isQuestion");
    QTest::newRow("prompt") << false;
    QTest::newRow("question") << true;
}

// The run engine must hear of the cancel before the step's result arrives.
void tst_OperatorSteps::confirmedCancelSignalOrder()
{
    QFETCH(bool, isQuestion);
    std::unique_ptr<tcTestStep> step;
    if (isQuestion)
        step = std::make_unique<tcTestQuestion>(panel.get(), cTitle, cQuestion, int(QMessageBox::Yes), cError);
    else
        step = std::make_unique<tcTestPrompt>(panel.get(), cTitle, cPromptText);
    QSignalSpy cancelSpy(step.get(), &tcTestStep::cancelTests);
    QSignalSpy resultSpy(step.get(), &tcTestStep::logResult);
    int resultsWhenCancelled = -1;
    // The lambda reads the spy's count when cancelTests fires; a value of 0 shows that the cancel
    // came before any result, and -1 would mean it never fired.
    connect(step.get(), &tcTestStep::cancelTests, this, [&] { resultsWhenCancelled = resultSpy.count(); });

    DialogAnswerer answerer;
    // button() returns the answerer, so the box's Cancel and the confirmation's Yes are queued in
    // one chain, in that order.
    answerer.button(cTitle, QMessageBox::Cancel).button(cConfirm, QMessageBox::Yes);
    QCOMPARE(step->runTest(), eCancelled);
    QCOMPARE(cancelSpy.count(), 1);
    QCOMPARE(resultSpy.count(), 1);
    QCOMPARE(resultSpy.at(0).at(0).value<teTestResult>(), eCancelled);
    QCOMPARE(resultsWhenCancelled, 0);
    QVERIFY(answerer.allAnswered());
}

void tst_OperatorSteps::stepRunsAgainWithNewBox()
{
    tcTestQuestion question(panel.get(), cTitle, cQuestion, int(QMessageBox::Yes), cError);
    DialogAnswerer answerer;
    // One answer is queued for each run: No for the first run and Yes for the second, since each
    // run opens its own box.
    answerer.button(cQuestion, QMessageBox::No).button(cQuestion, QMessageBox::Yes);
    QCOMPARE(question.runTest(), eFail);
    QCOMPARE(question.runTest(), ePass);
    QVERIFY(answerer.allAnswered());
    // The box lives only while the step runs.
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QMessageBox*>(w));
}

QTEST_MAIN(tst_OperatorSteps)
#include "tst_operatorsteps.moc"
