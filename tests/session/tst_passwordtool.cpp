// The fixture-password tool, run as its own process: the line it prints
// admits the password it read and nothing else, through the panel's verifier.
#include "controller/settingskeys.h"
#include "controller/tcpasswordhash.h"
#include <QProcess>
#include <QtTest>

namespace {
// Both the start and the finish of the tool wait up to this long, so a tool that is missing or
// hangs makes runTool return its default result instead of blocking the test run.
constexpr int cToolTimeoutMs = 60000;

QString toolPath()
{
    return QDir(qEnvironmentVariable("FIXTURE_BIN_DIR")).filePath("fixture-password");
}

// exitCode stays -1 when the tool did not start, did not finish in time or did not exit normally,
// so a test can tell a refusal (a real non-zero code) from a run that never completed.
struct tcToolResult
{
    int exitCode = -1;
    QStringList lines;
    QByteArray errors;
};

// Runs the tool once with `input` on its standard input and no arguments, and collects its exit
// code, its output split into non-empty lines, and its error output.
tcToolResult runTool(const QByteArray& input)
{
    QProcess tool;
    tool.start(toolPath(), QStringList());
    tcToolResult result;
    if (!tool.waitForStarted(cToolTimeoutMs))
        return result;
    // The whole input is written and then standard input is closed, so the tool sees end-of-file;
    // the "no newline" row depends on this to end the password without a line break.
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(cToolTimeoutMs))
        return result;
    result.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    // SkipEmptyParts drops the empty piece after the final newline, so output of two lines ending
    // in '\n' gives exactly two entries.
    result.lines = QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    result.errors = tool.readAllStandardError();
    return result;
}
} // namespace

class tst_PasswordTool : public QObject
{
    Q_OBJECT

private slots:
    void printsALineThatAdmitsOnlyThePassword_data();
    void printsALineThatAdmitsOnlyThePassword();
    void refusesAnEmptyPassword();
    void damagedLinesAdmitNothing_data();
    void damagedLinesAdmitNothing();
};

void tst_PasswordTool::printsALineThatAdmitsOnlyThePassword_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("other");
    QTest::newRow("plain") << QByteArray("fixture-secret\n") << QByteArray("fixture-secret")
                           << QByteArray("fixture-secreT");
    // The other value differs from the password by one character, or by a lone carriage return, so
    // a verifier that ignores the last byte or keeps part of the line ending would admit it and
    // fail the row.
    QTest::newRow("no newline") << QByteArray("abc123") << QByteArray("abc123") << QByteArray("abc12");
    QTest::newRow("inner blanks and utf-8") << QByteArray("p\xc3\xa4ss word\r\n") << QByteArray("p\xc3\xa4ss word")
                                            << QByteArray("p\xc3\xa4ss word\r");
}

void tst_PasswordTool::printsALineThatAdmitsOnlyThePassword()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, other);

    const tcToolResult result = runTool(input);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.lines.size(), 2);
    // The tool prints a settings group header followed by one key line, in the form the panel's
    // settings file uses.
    QCOMPARE(result.lines.at(0), QStringLiteral("[%1]").arg(tnSettingsKeys::cGroup));
    const QString prefix = QStringLiteral("%1=").arg(tnSettingsKeys::cPasswordHashKey);
    QVERIFY(result.lines.at(1).startsWith(prefix + "pbkdf2-sha256$"));
    QVERIFY2(!result.lines.join('\n').contains(QString::fromUtf8(password)), "the password is printed");

    const QString stored = result.lines.at(1).mid(prefix.size());
    QVERIFY(tcPasswordHash::isUsable(stored));
    QVERIFY(tcPasswordHash::admits(stored, password));
    QVERIFY(!tcPasswordHash::admits(stored, other));
    // An empty password must never match, whatever the stored line is.
    QVERIFY(!tcPasswordHash::admits(stored, QByteArray()));

    // A fresh salt each time: the same password never gives the same line.
    const tcToolResult again = runTool(input);
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.lines.size(), 2);
    QVERIFY(again.lines.at(1) != result.lines.at(1));
    QVERIFY(tcPasswordHash::admits(again.lines.at(1).mid(prefix.size()), password));
}

void tst_PasswordTool::refusesAnEmptyPassword()
{
    // A bare line end gives an empty password; the tool must exit normally with a non-zero code
    // (not -1), print nothing to standard output, and explain on standard error.
    const tcToolResult result = runTool("\n");
    QVERIFY(result.exitCode != 0);
    QVERIFY(result.exitCode != -1);
    QVERIFY(result.lines.isEmpty());
    QVERIFY(!result.errors.isEmpty());
}

void tst_PasswordTool::damagedLinesAdmitNothing_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("truncated") << QStringLiteral("truncate");
    QTest::newRow("other scheme") << QStringLiteral("scheme");
    QTest::newRow("too few iterations") << QStringLiteral("iterations");
}

void tst_PasswordTool::damagedLinesAdmitNothing()
{
    QFETCH(QString, damage);
    const QByteArray password("fixture-secret");
    // A hash made with 1000 iterations is the good starting point; each row then changes exactly
    // one of its '$'-separated fields.
    const QString good = tcPasswordHash::make(password, 1000);
    QVERIFY(tcPasswordHash::admits(good, password));

    // Field 0 holds the scheme and field 1 the iteration count, so the last else sets the count to
    // 999, one below the 1000 that was admitted just above.
    QStringList parts = good.split('$');
    if (damage == "truncate")
        parts.removeLast();
    else if (damage == "scheme")
        parts[0] = "pbkdf2-sha1";
    else
        parts[1] = "999";
    const QString damaged = parts.join('$');
    QVERIFY(!tcPasswordHash::isUsable(damaged));
    QVERIFY(!tcPasswordHash::admits(damaged, password));
}

QTEST_GUILESS_MAIN(tst_PasswordTool)
#include "tst_passwordtool.moc"
