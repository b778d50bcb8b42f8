// The restart watch fed directly, as the serial console feeds it: a running
// board's output that looks like its boot is never a restart, a real
// restart is named at its login prompt (or at init, where the kernel
// announced it) however the reads cut it, and what ends a boot half seen.
#include "console/tcrestartwatch.h"
#include "restartsamples.h"
#include <QTest>

using namespace tnRestartSamples;

namespace {
// The console's way: each whole line of a read, then what is left of it.
class ConsoleFeed
{
public:
    explicit ConsoleFeed(tcRestartWatch& watch) : watch(watch) {}
    void read(const QByteArray& chunk)
    {
        rest += chunk;
        int end;
        while ((end = rest.indexOf('\n')) >= 0) {
            watch.feedLine(rest.left(end + 1));
            rest.remove(0, end + 1);
        }
        watch.feedUnfinished(rest);
    }

private:
    tcRestartWatch& watch;
    QByteArray rest;
};

const QList<int> cCuts = {0, 1, 7, 23};
const QByteArray cShell = "\r\nroot@usb3board:~# ";
const QByteArray cSpl = "U-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)\r\n";
const QByteArray cKernel = "[    0.000000] Booting Linux on physical CPU 0x0\r\n";
const QByteArray cInit = "INIT: version 2.88 booting\r\n";
const QByteArray cReset = "[   42.318227] reboot: Restarting system\r\n";
const QByteArray cLogin = "\r\nusb3board login: ";
const QByteArray cBoot = cSpl + "Starting kernel ...\r\n" + cKernel + cInit + "Starting syslogd/klogd: done\r\n";
} // namespace

class tst_RestartWatch : public QObject
{
    Q_OBJECT

private slots:
    void lookAlikesAreNoRestart_data();
    void lookAlikesAreNoRestart();
    void restartsAreNamedAtTheirSign_data();
    void restartsAreNamedAtTheirSign();
    void whatEndsABootHalfSeen_data();
    void whatEndsABootHalfSeen();
    void firstBootIsNoRestart_data();
    void firstBootIsNoRestart();
    void bootWaitStartsAfresh();
    void quotedLinesStayFew();
};

void tst_RestartWatch::lookAlikesAreNoRestart_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("cut");
    QTest::addColumn<bool>("tagKnown");
    for (const tcLookAlike& sample : lookAlikes()) {
        for (const int cutSeed : cCuts) {
            for (const bool tagKnown : {false, true})
                QTest::addRow("%s, cut %d%s", sample.name, cutSeed, tagKnown ? ", tag known" : "")
                    << sample.text << cutSeed << tagKnown;
        }
    }
}

// The board is up and its script runs; the sample comes in the middle of it.
// The script's tag is known while the listener listens, not always: the
// watch must not need it for these.
void tst_RestartWatch::lookAlikesAreNoRestart()
{
    QFETCH(QByteArray, text);
    QFETCH(int, cut);
    QFETCH(bool, tagKnown);
    tcRestartWatch watch;
    if (tagKnown)
        watch.setScriptTag(QRegularExpression(cTag));
    ConsoleFeed console(watch);
    console.read(cUpAndInScript);
    for (const QByteArray& piece : tnRestartSamples::cut(text, cut)) {
        console.read(piece);
        QVERIFY(!watch.restarted());
    }
    console.read(cScriptEnds);
    QVERIFY(!watch.restarted());
    QVERIFY(watch.lines().isEmpty());
}

void tst_RestartWatch::restartsAreNamedAtTheirSign_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("quoted");
    QTest::addColumn<int>("namedAt");
    QTest::addColumn<int>("cut");
    QTest::addColumn<bool>("tagKnown");
    for (const tcRestart& sample : restarts()) {
        for (const int cutSeed : cCuts) {
            for (const bool tagKnown : {false, true})
                QTest::addRow("%s, cut %d%s", sample.name, cutSeed, tagKnown ? ", tag known" : "")
                    << sample.text << sample.quoted << namedAt(sample) << cutSeed << tagKnown;
        }
    }
}

// Named on the read that completes its sign, never before it; quoted with
// the first line of each stage of its boot.
void tst_RestartWatch::restartsAreNamedAtTheirSign()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, quoted);
    QFETCH(int, namedAt);
    QFETCH(int, cut);
    QFETCH(bool, tagKnown);
    QVERIFY(namedAt > 0 && namedAt <= text.size());
    tcRestartWatch watch;
    if (tagKnown)
        watch.setScriptTag(QRegularExpression(cTag));
    ConsoleFeed console(watch);
    console.read(cUpAndInScript);
    QVERIFY(!watch.restarted());
    int fed = 0;
    for (const QByteArray& piece : tnRestartSamples::cut(text, cut)) {
        console.read(piece);
        fed += piece.size();
        QVERIFY2(watch.restarted() == (fed >= namedAt),
                 qPrintable(QStringLiteral("%1 bytes of %2 read, to be named at %3").arg(fed).arg(text.size()).arg(namedAt)));
    }
    QCOMPARE(watch.lines(), quoted);
}

void tst_RestartWatch::whatEndsABootHalfSeen_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("tagKnown");
    QTest::addColumn<bool>("named");

    QTest::newRow("the whole boot") << cBoot + cLogin << false << true;
    QTest::newRow("a boot loader line alone") << cSpl + cLogin << false << false;
    QTest::newRow("the kernel's word alone") << cReset + cLogin << false << false;
    QTest::newRow("the kernel's start alone") << cKernel + cLogin << false << false;
    QTest::newRow("init's line alone") << cInit + cLogin << false << false;
    QTest::newRow("a login prompt alone") << "^C\r\n" + cLogin << false << false;
    QTest::newRow("the shell's prompt between kernel and init")
        << cSpl + cKernel + "root@usb3board:~# cat /var/log/boot\r\n" + cInit + cLogin << false << false;
    QTest::newRow("the shell's prompt, unfinished, between boot loader and kernel")
        << cSpl + cShell + "\r\n" + cKernel + cInit + cLogin << false << false;
    QTest::newRow("a tagged line between boot loader and kernel")
        << cSpl + "TESTFIXTURE:Boot loader version ok\r\n" + cKernel + cInit + cLogin << true << false;
    // Only the tag told them apart.
    QTest::newRow("a tagged line, the tag not known") << cSpl + "TESTFIXTURE:Boot loader version ok\r\n" + cKernel
                                                             + cInit + cLogin
                                                      << false << true;
    QTest::newRow("a long tagged line between kernel and init")
        << cSpl + cKernel + "TESTFIXTURE:" + QByteArray(400, 'x') + "\r\n" + cInit + cLogin << true << false;
    QTest::newRow("a long line of the boot between kernel and init")
        << cSpl + cKernel + "[    0.000000] Kernel command line: " + QByteArray(400, 'x') + "\r\n" + cInit + cLogin
        << true << true;
    QTest::newRow("kernel before the boot loader") << cKernel + cSpl + cInit + cLogin << false << false;
    QTest::newRow("init before the kernel") << cSpl + cInit + cKernel + cLogin << false << false;
    QTest::newRow("the kernel again after init") << cSpl + cKernel + cInit + cKernel + cLogin << false << false;
    QTest::newRow("a login prompt before init") << cSpl + cKernel + cLogin + "\r\n" + cInit + cLogin << false << false;
    QTest::newRow("the kernel's word, then no boot loader") << cReset + cKernel + cInit + cLogin << false << false;
    QTest::newRow("the kernel's word and the boot loader only") << cReset + cSpl + cLogin << false << false;
    QTest::newRow("the kernel's word, then up to the kernel") << cReset + cSpl + cKernel << false << false;
    // With its word, init is enough: no login needed.
    QTest::newRow("the kernel's word, then up to init") << cReset + cSpl + cKernel + cInit << false << true;
    QTest::newRow("no word, up to init") << cSpl + cKernel + cInit << false << false;
    QTest::newRow("the kernel's word on a line of the script's")
        << "TESTFIXTURE:rails " + cReset + cSpl + cKernel + cInit << true << false;
    QTest::newRow("a banner unfinished is none")
        << cReset + cSpl + cKernel + cInit.left(cInit.size() - 2) << false << false;
}

// What the running system shows between two signs ends the boot it seemed
// to be; so do signs out of boot order. The board was up and in its shell.
void tst_RestartWatch::whatEndsABootHalfSeen()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, tagKnown);
    QFETCH(bool, named);
    for (const int cutSeed : cCuts) {
        tcRestartWatch watch;
        if (tagKnown)
            watch.setScriptTag(QRegularExpression(cTag));
        ConsoleFeed console(watch);
        console.read(cLogin + cShell + "\r\n");
        for (const QByteArray& piece : cut(text, cutSeed))
            console.read(piece);
        QVERIFY2(watch.restarted() == named, qPrintable(QString::number(cutSeed)));
    }
}

void tst_RestartWatch::firstBootIsNoRestart_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("named");
    QTest::newRow("nothing seen yet") << QByteArray() << false;
    QTest::newRow("a boot with no prompt yet") << cBoot << false;
    QTest::newRow("a boot cut short") << cReset + cSpl + cKernel << false;
    // A board still up from the last run shows its shell only.
    QTest::newRow("the shell of a board up already") << cShell << true;
    QTest::newRow("its login") << cLogin << true;
}

// The board comes up once in a run: what it says before it is up is its
// boot, not a restart. Once it offered its login or showed its shell, the
// boot is a restart.
void tst_RestartWatch::firstBootIsNoRestart()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, named);
    tcRestartWatch watch;
    ConsoleFeed console(watch);
    console.read(before);
    console.read(cBoot + cLogin);
    QCOMPARE(watch.restarted(), named);
}

// The boot wait passed: the board is up anew and a restart seen before is
// forgotten; the next is named again. A new run starts before the board
// is up.
void tst_RestartWatch::bootWaitStartsAfresh()
{
    tcRestartWatch watch;
    ConsoleFeed console(watch);
    console.read(cLogin + cShell + "\r\n" + cReset + cBoot);
    QVERIFY(watch.restarted());
    watch.bootOver();
    QVERIFY(!watch.restarted());
    QVERIFY(watch.lines().isEmpty());
    console.read(cLogin + cShell + "\r\n" + cBoot);
    QVERIFY(!watch.restarted());
    console.read(cLogin);
    QVERIFY(watch.restarted());
    QCOMPARE(watch.lines(), QStringList({QString(cSpl).trimmed(), QString(cKernel).trimmed(),
                                         QString(cInit).trimmed(), QString(cLogin).trimmed()}));

    // A new run forgets the last one's unfinished line too.
    watch.reset();
    QVERIFY(!watch.restarted());
    ConsoleFeed nextRun(watch);
    nextRun.read(cBoot + cLogin);
    QVERIFY(!watch.restarted());
}

// A board that loops in its boot before it gets through: the quote keeps
// one line for each stage of the boot that got through.
void tst_RestartWatch::quotedLinesStayFew()
{
    tcRestartWatch watch;
    ConsoleFeed console(watch);
    console.read(cLogin + cShell + "\r\n" + cReset);
    for (int i = 0; i < 50; ++i)
        console.read(cSpl + cSpl + "Starting kernel ...\r\n" + cKernel + cKernel);
    console.read(cBoot + cLogin);
    QCOMPARE(watch.lines(), QStringList({QString(cSpl).trimmed(), QString(cKernel).trimmed(),
                                         QString(cInit).trimmed(), QString(cLogin).trimmed()}));
}

QTEST_APPLESS_MAIN(tst_RestartWatch)
#include "tst_restartwatch.moc"
