// The verdict banner's state alone, without a panel: what it shows through a
// run, at its end and after the next scan, and the texts the fixture
// engineer sets.
#include "controller/tcverdictmodel.h"
#include <QSignalSpy>
#include <QtTest>

namespace {
using teState = tcVerdictModel::teState;

// Events as the panel reports them, one a text: "start 17", "step 3 Section",
// "cancel REASON", "pass", "fail FAILURE|FAILURE...", "abandon", "scan".
void play(tcVerdictModel& model, const QStringList& events)
{
    // Events are applied in list order to one model, so each row's expected values are what the
    // model holds after its last event. An unknown verb hits QFAIL, which returns from play and
    // leaves the later events unplayed.
    for (const QString& event : events) {
        // The verb is the text up to the first blank. A bare "fail" has no blank, so the verb is
        // the whole text and rest is empty.
        const QString verb = event.section(' ', 0, 0);
        // rest is everything after the first blank, later blanks included. So "cancel  ERR0-2
        // operator's lunch " hands " ERR0-2 operator's lunch ", blanks and all, to runCancelled.
        const QString rest = event.section(' ', 1);
        // For "step 3 Power Override Test", rest is "3 Power Override Test": its first field is
        // the step number and the remainder is the section. "step 1 " therefore gives step 1 with
        // an empty section, and a rest-less "fail" maps to an empty failure list.
        if (verb == "start")
            model.runStarted(rest.toInt());
        else if (verb == "step")
            model.stepStarted(rest.section(' ', 1), rest.section(' ', 0, 0).toInt());
        else if (verb == "cancel")
            model.runCancelled(rest);
        else if (verb == "pass")
            model.runEnded(true, {});
        else if (verb == "fail")
            model.runEnded(false, rest.isEmpty() ? QStringList() : rest.split('|'));
        else if (verb == "abandon")
            model.runAbandoned();
        else if (verb == "scan")
            model.deviceScanned();
        else
            QFAIL(qPrintable("unknown event " + event));
    }
}

// The expected next text when ready or after a pass, including a pass whose set text is empty.
const QString cScanNext = "Scan the next board";
// The expected next text after a cancel whose set text is empty.
const QString cRetest = "Check the board and scan it again to retest it";
// Failures take the form "CODE text". firstFailureSplit expects ERR250-2 as the code and the rest
// as the text.
const QString cHdmi = "ERR250-2 HDMI output error";
const QString cTimeout = "ERR0-1 Timed out waiting for the command prompt";
} // namespace

// Each slot builds its own model, so no state carries from one case into the next.
class tst_VerdictModel : public QObject
{
    Q_OBJECT

private slots:
    void transitions_data();
    void transitions();
    void nextTextsFromSettings_data();
    void nextTextsFromSettings();
    void firstFailureSplit_data();
    void firstFailureSplit();
    void everyChangeIsSignalled();
};

// Each row is a list of events plus the state, word, detail and next text the model must show
// after them.
void tst_VerdictModel::transitions_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<teState>("state");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("next");

    const teState ready = teState::eReady;
    const teState running = teState::eRunning;
    const teState passed = teState::ePassed;
    const teState failed = teState::eFailed;
    const teState cancelled = teState::eCancelled;

    // With no events, the model must already be ready, with no detail and the scan-next text.
    QTest::newRow("fresh") << QStringList() << ready << "READY" << "" << cScanNext;
    QTest::newRow("started, no step yet") << QStringList{"start 17"} << running << "RUNNING" << "" << "";
    // The detail is "Step N/total: Section", with the total taken from the start event, 17 here.
    QTest::newRow("first step") << QStringList{"start 17", "step 1 Power Override Test"} << running << "RUNNING"
                                << "Step 1/17: Power Override Test" << "";
    QTest::newRow("third step, same section")
        << QStringList{"start 17", "step 1 Power Override Test", "step 2 Power Override Test",
                       "step 3 Power Override Test"}
        << running << "RUNNING" << "Step 3/17: Power Override Test" << "";
    // Only the latest step's section shows once the section changes.
    QTest::newRow("section changes") << QStringList{"start 17", "step 3 Power Override Test", "step 4 HDMI Output"}
                                     << running << "RUNNING" << "Step 4/17: HDMI Output" << "";
    // An empty section name drops the colon as well: "Step 1/5".
    QTest::newRow("a step before any named one") << QStringList{"start 5", "step 1 "} << running << "RUNNING"
                                                 << "Step 1/5" << "";
    QTest::newRow("passed") << QStringList{"start 2", "step 1 A", "step 2 A", "pass"} << passed << "PASS" << ""
                            << cScanNext;
    // Two failures are reported, but the detail is only the first, cHdmi. The repair-tray text
    // quotes that first failure.
    QTest::newRow("failed: the first failure") << QStringList{"start 2", "step 1 A", "fail " + cHdmi + "|" + cTimeout}
                                               << failed << "FAIL" << cHdmi
                                               << "Put the board in the repair tray: " + cHdmi;
    // A bare "fail" gives an empty failure list, and the repair-tray text then points to the
    // status log.
    QTest::newRow("failed without an error text") << QStringList{"start 2", "fail"} << failed << "FAIL" << ""
                                                  << "Put the board in the repair tray: see the status log";
    // The C++ text holds a real escape byte and a trailing carriage return. The expected text
    // shows the escape as the four visible characters backslash, x, 1, b, and leaves the carriage
    // return out.
    QTest::newRow("failed: a board's text in its visible form")
        << QStringList{"start 2", "fail ERR260-3 bad\x1b[31m level\r"} << failed << "FAIL"
        << "ERR260-3 bad\\x1b[31m level" << "Put the board in the repair tray: ERR260-3 bad\\x1b[31m level";
    // The run ends with a fail carrying the same reason, but the state stays cancelled and the
    // detail is the cancel reason.
    QTest::newRow("cancelled") << QStringList{"start 17", "step 6 Boot-up and Login", "cancel ERR0-3 Did not boot",
                                              "fail ERR0-3 Did not boot"}
                               << cancelled << "CANCELLED" << "ERR0-3 Did not boot" << cRetest;
    // The cancel reason arrives with blanks around it and is expected trimmed. The fail lists
    // cHdmi first, yet the detail is the reason.
    QTest::newRow("cancelled after a failure: the reason, not the failure")
        << QStringList{"start 17", "cancel  ERR0-2 operator's lunch ", "fail " + cHdmi + "|ERR0-2 operator's lunch"}
        << cancelled << "CANCELLED" << "ERR0-2 operator's lunch" << cRetest;
    // "cancel " and "fail " both carry an empty rest, so the run is cancelled with an empty reason
    // and an empty failure list.
    QTest::newRow("cancelled, no reason given") << QStringList{"start 17", "cancel ", "fail "} << cancelled
                                                << "CANCELLED" << "" << cRetest;
    // A cancel before any start is expected to have no effect on the later run.
    QTest::newRow("a cancel outside a run is ignored")
        << QStringList{"cancel ERR0-3 Did not boot", "start 1", "pass"} << passed << "PASS" << "" << cScanNext;
    // A cancel in one run must not turn the next run's pass into a cancel.
    QTest::newRow("a cancel does not outlive its run")
        << QStringList{"start 1", "cancel ERR0-4 Did not power on", "fail ERR0-4 Did not power on", "start 1",
                       "pass"}
        << passed << "PASS" << "" << cScanNext;
    // A scan after an ended run returns the banner to ready; the next two rows check the same
    // after a fail and a cancel.
    QTest::newRow("pass cleared by the next scan") << QStringList{"start 1", "pass", "scan"} << ready << "READY" << ""
                                                   << cScanNext;
    QTest::newRow("fail cleared by the next scan") << QStringList{"start 1", "fail " + cHdmi, "scan"} << ready
                                                   << "READY" << "" << cScanNext;
    QTest::newRow("cancel cleared by the next scan")
        << QStringList{"start 1", "cancel ERR0-3 Did not boot", "fail ERR0-3 Did not boot", "scan"} << ready
        << "READY" << "" << cScanNext;
    // A new start after a fail clears the fail's detail and next text.
    QTest::newRow("fail cleared by the next run") << QStringList{"start 1", "fail " + cHdmi, "start 5"} << running
                                                  << "RUNNING" << "" << "";
    // A scan while running keeps the running state and the current step's detail.
    QTest::newRow("a scan during a run changes nothing")
        << QStringList{"start 5", "step 2 HDMI Output", "scan"} << running << "RUNNING" << "Step 2/5: HDMI Output"
        << "";
    // An abandoned start goes back to ready, not to the earlier run's fail.
    QTest::newRow("a start that was abandoned") << QStringList{"start 1", "fail " + cHdmi, "start 1", "abandon"}
                                                << ready << "READY" << "" << cScanNext;
    // A step after the run has ended must leave the passed banner as it is.
    QTest::newRow("a step outside a run is ignored") << QStringList{"start 1", "pass", "step 1 A"} << passed << "PASS"
                                                     << "" << cScanNext;
}

// Plays one row on a fresh model and checks all four shown values.
void tst_VerdictModel::transitions()
{
    QFETCH(QStringList, events);
    QFETCH(teState, state);
    QFETCH(QString, word);
    QFETCH(QString, detail);
    QFETCH(QString, next);

    tcVerdictModel model;
    play(model, events);
    QCOMPARE(model.state(), state);
    QCOMPARE(model.word(), word);
    QCOMPARE(model.detail(), detail);
    QCOMPARE(model.nextText(), next);
}

// Each row holds the three set texts, in the order passed, failed, cancelled, as setNextTexts
// receives them. The placeholders are {failure} for the first failure and {reason} for the cancel
// reason.
void tst_VerdictModel::nextTextsFromSettings_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("next");

    const QStringList custom{"Box it for shipping", "Red tray, tag: {failure} ({failure})",
                             "Ask the lead ({reason})"};
    QTest::newRow("passed, set") << custom << QStringList{"start 1", "pass"} << "Box it for shipping";
    // Every occurrence of {failure} is replaced, not just the first.
    QTest::newRow("failed, placeholder twice") << custom << QStringList{"start 1", "fail " + cHdmi}
                                               << "Red tray, tag: " + cHdmi + " (" + cHdmi + ")";
    QTest::newRow("cancelled, with the reason")
        << custom << QStringList{"start 1", "cancel ERR0-4 Did not power on", "fail ERR0-4 Did not power on"}
        << "Ask the lead (ERR0-4 Did not power on)";
    // A set text with no placeholder is shown as it is.
    QTest::newRow("failed, no placeholder") << QStringList{"", "Red tray", ""} << QStringList{"start 1", "fail " + cHdmi}
                                            << "Red tray";
    // An empty pass text falls back to cScanNext, even though a failed text is set.
    QTest::newRow("passed, empty: the default") << QStringList{"", "Red tray", ""} << QStringList{"start 1", "pass"}
                                                << cScanNext;
    // A set text of blanks only counts as empty, so the default repair-tray text with the failure
    // is shown.
    QTest::newRow("failed, blanks: the default") << QStringList{"", "   ", ""}
                                                 << QStringList{"start 1", "fail " + cHdmi}
                                                 << "Put the board in the repair tray: " + cHdmi;
    // A bare "fail" after the cancel gives an empty failure list. The empty cancelled text falls
    // back to cRetest whatever the other two texts are.
    QTest::newRow("cancelled, empty: the default")
        << QStringList{"x", "y", ""} << QStringList{"start 1", "cancel ERR0-3 Did not boot", "fail"} << cRetest;
    // The C++ "\n" is a real line break. The expected text has the two visible characters
    // backslash and n instead.
    QTest::newRow("a line break set in the file is shown, not obeyed")
        << QStringList{"Box it\nnow", "", ""} << QStringList{"start 1", "pass"} << "Box it\\nnow";
    // The ready banner is fixed, whatever is set for a pass.
    QTest::newRow("ready keeps its own text") << custom << QStringList{"start 1", "pass", "scan"} << cScanNext;
}

void tst_VerdictModel::nextTextsFromSettings()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, events);
    QFETCH(QString, next);

    tcVerdictModel model;
    // texts must have three entries, since at() is only valid within range. The texts are set
    // before any event is played.
    model.setNextTexts({texts.at(0), texts.at(1), texts.at(2)});
    play(model, events);
    QCOMPARE(model.nextText(), next);
}

// Each row gives the failure list of a failed run, with the code and text expected from its first
// entry.
void tst_VerdictModel::firstFailureSplit_data()
{
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");

    // Only the first failure is split; cTimeout is ignored.
    QTest::newRow("two failures") << QStringList{cHdmi, cTimeout} << "ERR250-2" << "HDMI output error";
    // A failure with no blank gives its whole text as the code and an empty text.
    QTest::newRow("a code alone") << QStringList{"ERR0-2"} << "ERR0-2" << "";
    // Blanks around the failure are trimmed before the split, so neither the code nor the text
    // keeps them.
    QTest::newRow("surrounding blanks") << QStringList{"  ERR0-0 Error opening serial port  "} << "ERR0-0"
                                        << "Error opening serial port";
    // With no failures, the code and text are both empty.
    QTest::newRow("none") << QStringList() << "" << "";
}

void tst_VerdictModel::firstFailureSplit()
{
    QFETCH(QStringList, failures);
    QFETCH(QString, code);
    QFETCH(QString, text);

    tcVerdictModel model;
    // The same model then runs twice, so the second check shows that a pass clears what the failed
    // run left.
    model.runStarted(3);
    model.runEnded(false, failures);
    QCOMPARE(model.failureCode(), code);
    QCOMPARE(model.failureText(), text);
    // Nothing of a failure after a pass.
    model.runStarted(3);
    // The pass is given the same failure list, yet no failure code may show.
    model.runEnded(true, failures);
    QCOMPARE(model.failureCode(), QString());
}

// Five calls, each expected to raise changed exactly once: start, step, cancel, the end after the
// cancel, and the scan after the end.
void tst_VerdictModel::everyChangeIsSignalled()
{
    tcVerdictModel model;
    QSignalSpy changed(&model, &tcVerdictModel::changed);
    model.runStarted(2);
    model.stepStarted("A", 1);
    model.runCancelled("ERR0-3 Did not boot");
    model.runEnded(false, {"ERR0-3 Did not boot"});
    model.deviceScanned();
    QCOMPARE(changed.count(), 5);
}

// The model has no widgets, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_VerdictModel)
#include "tst_verdictmodel.moc"
