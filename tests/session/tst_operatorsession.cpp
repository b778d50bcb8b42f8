// Who is signed in, without a panel: ids, a new badge, idle sign-out and
// runs that take longer than the idle limit.
#include "controller/tcoperatorsession.h"
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {
// Short enough for a test, long enough that a restart is seen.
constexpr int cIdleMs = 40;
} // namespace

class tst_OperatorSession : public QObject
{
    Q_OBJECT
private slots:
    void signIn_data();
    void signIn();
    void sameIdAgainChangesNothing();
    void newBadgeSignsTheOtherOut();
    void idleSignsOut();
    void noIdleLimitNeverSignsOut();
    void longRunIsNotIdle();
    void activityStartsIdleAgain();
};

void tst_OperatorSession::signIn_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("letters and digits") << "Anna7" << true;
    QTest::newRow("dash, underscore, dot") << "a-b_c.d" << true;
    QTest::newRow("32 characters") << QString(32, 'z') << true;
    QTest::newRow("33 characters") << QString(33, 'z') << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "an na" << false;
    QTest::newRow("colon") << "OP:anna" << false;
    QTest::newRow("line feed at the end") << "anna\n" << false;
    QTest::newRow("not ASCII") << QString::fromUtf8("j\xc3\xb6rg") << false;
}

void tst_OperatorSession::signIn()
{
    QFETCH(QString, id);
    QFETCH(bool, accepted);
    tcOperatorSession session;
    QSignalSpy in(&session, &tcOperatorSession::signedIn);
    QCOMPARE(session.signIn(id), accepted);
    QCOMPARE(session.isSignedIn(), accepted);
    QCOMPARE(session.operatorId(), accepted ? id : QString());
    QCOMPARE(in.count(), accepted ? 1 : 0);
}

void tst_OperatorSession::sameIdAgainChangesNothing()
{
    tcOperatorSession session;
    QVERIFY(session.signIn("anna"));
    QSignalSpy in(&session, &tcOperatorSession::signedIn);
    QSignalSpy out(&session, &tcOperatorSession::signedOut);
    QVERIFY(session.signIn("anna"));
    QCOMPARE(in.count(), 0);
    QCOMPARE(out.count(), 0);
    // A bad id signs nobody out.
    QVERIFY(!session.signIn("bad id"));
    QCOMPARE(session.operatorId(), QString("anna"));
    QCOMPARE(out.count(), 0);
}

void tst_OperatorSession::newBadgeSignsTheOtherOut()
{
    tcOperatorSession session;
    QStringList events;
    connect(&session, &tcOperatorSession::signedIn, this, [&events](const QString& id) { events << "in " + id; });
    connect(&session, &tcOperatorSession::signedOut, this,
            [&events](const QString& id, tcOperatorSession::teSignOut why) {
                events << QString("out %1 %2").arg(id).arg(why == tcOperatorSession::eReplaced ? "replaced" : "idle");
            });
    QVERIFY(session.signIn("first"));
    QVERIFY(session.signIn("second"));
    QCOMPARE(events, (QStringList{"in first", "out first replaced", "in second"}));
    QCOMPARE(session.operatorId(), QString("second"));
}

void tst_OperatorSession::idleSignsOut()
{
    tcOperatorSession session;
    session.setIdleLimitMs(cIdleMs);
    QVERIFY(!session.isCountingIdle());
    QVERIFY(session.signIn("anna"));
    QVERIFY(session.isCountingIdle());
    QSignalSpy out(&session, &tcOperatorSession::signedOut);
    QVERIFY(out.wait());
    QCOMPARE(out.count(), 1);
    QCOMPARE(out.first().at(0).toString(), QString("anna"));
    QCOMPARE(out.first().at(1).value<tcOperatorSession::teSignOut>(), tcOperatorSession::eIdle);
    QVERIFY(!session.isSignedIn());
    QVERIFY(!session.isCountingIdle());
}

void tst_OperatorSession::noIdleLimitNeverSignsOut()
{
    tcOperatorSession session;
    session.setIdleLimitMs(0);
    QVERIFY(session.signIn("anna"));
    QVERIFY(!session.isCountingIdle());
    session.setIdleLimitMs(-5);
    QVERIFY(!session.isCountingIdle());
    session.noteActivity();
    session.setRunning(true);
    session.setRunning(false);
    QVERIFY(!session.isCountingIdle());
    QVERIFY(session.isSignedIn());
}

// A run many times the idle limit long: the operator stays signed in all
// through it, and idle time counts from its end.
void tst_OperatorSession::longRunIsNotIdle()
{
    tcOperatorSession session;
    session.setIdleLimitMs(cIdleMs);
    QVERIFY(session.signIn("anna"));
    session.setRunning(true);
    QVERIFY(!session.isCountingIdle());
    QSignalSpy out(&session, &tcOperatorSession::signedOut);
    // The run's end comes long after an idle sign-out would have.
    QTimer runEnd;
    runEnd.setSingleShot(true);
    QSignalSpy ended(&runEnd, &QTimer::timeout);
    runEnd.start(cIdleMs * 5);
    QVERIFY(ended.wait());
    QCOMPARE(out.count(), 0);
    QVERIFY(session.isSignedIn());
    session.setRunning(false);
    QVERIFY(session.isCountingIdle());
    QVERIFY(out.wait());
    QCOMPARE(out.first().at(1).value<tcOperatorSession::teSignOut>(), tcOperatorSession::eIdle);
}

// A scan now and then keeps the operator in: each restarts the idle time,
// so a sign-out comes only a whole limit after the last one.
void tst_OperatorSession::activityStartsIdleAgain()
{
    tcOperatorSession session;
    session.setIdleLimitMs(cIdleMs * 4);
    QVERIFY(session.signIn("anna"));
    QSignalSpy out(&session, &tcOperatorSession::signedOut);
    QTimer scans;
    int scanned = 0;
    connect(&scans, &QTimer::timeout, this, [&] {
        session.noteActivity();
        ++scanned;
    });
    QSignalSpy scanSpy(&scans, &QTimer::timeout);
    scans.start(cIdleMs);
    // Ten scans, each a quarter of the limit apart: ten limits' time in all.
    while (scanned < 10)
        QVERIFY(scanSpy.wait());
    scans.stop();
    QCOMPARE(out.count(), 0);
    QVERIFY(out.wait());
    QCOMPARE(out.count(), 1);
}

QTEST_MAIN(tst_OperatorSession)
#include "tst_operatorsession.moc"
