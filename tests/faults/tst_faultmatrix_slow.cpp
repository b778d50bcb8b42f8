// The fault matrix, in-process, the cases that wait out a time-out: a board
// that never speaks (the 35 s boot wait) and one that sends NUL bytes
// between its lines (the 45 s listener and 60 s halt waits).
#include "faultchecks.h"
#include <QApplication>
#include <QTextEdit>

class tst_FaultMatrixSlow : public QObject
{
    Q_OBJECT
private slots:
    void boardSilent();
    void boardSendsNulBytes();
};

// No login ever: the boot wait's fatal time-out ends the run; the board
// never booted, so nothing is powered off.
void tst_FaultMatrixSlow::boardSilent()
{
    FaultBoard::tcFaults faults;
    faults.silent = true;
    FaultBench b(faults);
    b.addGoodAnswers();
    b.run();

    CHECK_CLEAN_END(b, "Failed");
    QCOMPARE(b.panel()->failureList(), QStringList{"ERR0-1 Timed out waiting for Linux to boot (regex: login:)"});
    QVERIFY(!b.harness().statusText().contains("Shut down due to failure or cancellation"));
    b.report("board silent", b.recordsSummary());
}

// NUL bytes between the board's lines: the run still ends and records
// everything; the console text keeps what came before each NUL.
void tst_FaultMatrixSlow::boardSendsNulBytes()
{
    FaultBoard::tcFaults faults;
    faults.noise = QByteArray("\0\0\0\0", 4);
    FaultBench b(faults);
    b.addGoodAnswers();
    b.run();

    QString why;
    QVERIFY2(b.isIdleAndUnlocked(&why), qPrintable(why));
    QVERIFY2(b.recordsComplete(&why), qPrintable(why));
    QVERIFY(!b.summaryWord().isEmpty());
    b.report("board sends NUL bytes", b.recordsSummary());
}

QTEST_MAIN(tst_FaultMatrixSlow)
#include "tst_faultmatrix_slow.moc"
