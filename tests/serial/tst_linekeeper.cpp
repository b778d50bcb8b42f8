// The unfinished console line within its bound: whole when it fits, from its
// last tag when it is longer, from its start without a tag; the same however
// the line is cut into reads; the memory held stays bounded.
#include "console/tclinekeeper.h"
#include <QRandomGenerator>
#include <QTest>

namespace {
// The keeper's bound in bytes. Expected kept values are cut with left(cBound), so a line of 1000
// filler bytes without a tag keeps its first 64 bytes.
constexpr int cBound = 64;
// The tag handed to setTag. Rows without a tag pass a default QRegularExpression instead.
const QRegularExpression cTag(QStringLiteral("TESTFIXTURE"));

// Cycles through the lowercase letters, so it can never contain the uppercase tag: filler(3) is
// "abc", and filler(28) ends in "ab".
QByteArray filler(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += char('a' + i % 26);
    return bytes;
}

// Each call builds a fresh keeper, so every cut is measured from an empty line. The pieces go in
// as separate reads, in order, and take() returns what is left.
QByteArray keptOf(const QByteArrayList& pieces, const QRegularExpression& tag)
{
    tcLineKeeper keeper(cBound);
    keeper.setTag(tag);
    for (const QByteArray& piece : pieces)
        keeper.append(piece.constData(), piece.size());
    return keeper.take();
}
} // namespace

// Each test sets what a keeper must return for a line read in pieces, and checks how the bytes it
// holds grow and how they clear.
class tst_LineKeeper : public QObject
{
    Q_OBJECT

private slots:
    void keepsWhatTheStepsRead_data();
    void keepsWhatTheStepsRead();
    void sameAtEveryCut_data();
    void sameAtEveryCut();
    void memoryStaysBounded();
    void takeStartsAFreshLine();
};

void tst_LineKeeper::keepsWhatTheStepsRead_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<bool>("tagged");
    QTest::addColumn<QByteArray>("kept");

    // At 34 bytes the report fits within the 64-byte bound, so rows that end with it keep it
    // whole.
    const QByteArray report = "TESTFIXTURE:PARTIALFAIL:ERR260-9 x";
    const QByteArray longText = filler(1000);
    QTest::newRow("short line whole") << QByteArrayList{"abc ", report} << true << "abc " + report;
    QTest::newRow("line of the bound whole") << QByteArrayList{filler(cBound)} << true << filler(cBound);
    QTest::newRow("long line without a tag keeps its start")
        << QByteArrayList{longText} << true << longText.left(cBound);
    QTest::newRow("long line, no tag set, keeps its start")
        << QByteArrayList{longText, report} << false << longText.left(cBound);
    // Once the line passes the bound, the kept text starts at the tag. That holds whether the tag
    // comes in the same read as the long text or in a later one.
    QTest::newRow("report after long text, one read") << QByteArrayList{longText + report} << true << report;
    QTest::newRow("report after long text, later read") << QByteArrayList{longText, report} << true << report;
    QTest::newRow("tag cut between reads past the bound")
        << QByteArrayList{longText + "TESTFIX", "TURE:FINISH:SUCCESS"} << true
        << QByteArray("TESTFIXTURE:FINISH:SUCCESS");
    // The tag starts at byte 60 and is split across the two reads. The kept text runs from the tag
    // and is cut to 64 bytes.
    QTest::newRow("tag cut at the bound")
        << QByteArrayList{filler(cBound - 4) + "TESTFIX", "TURE:FINISH:FAIL:r" + longText} << true
        << ("TESTFIXTURE:FINISH:FAIL:r" + longText).left(cBound);
    QTest::newRow("the last of several tags")
        << QByteArrayList{longText + "TESTFIXTURE:one " + longText + "TESTFIXTURE:two"} << true
        << QByteArray("TESTFIXTURE:two");
    // The tag lies within the first 64 bytes, yet the kept text starts at the tag rather than at
    // the line start: 20+20+30 = 70 bytes, cut to 64.
    QTest::newRow("a tag inside the first bound of a longer line")
        << QByteArrayList{"abc TESTFIXTURE:NOTIFY:n", filler(20), longText.left(30)} << true
        << ("TESTFIXTURE:NOTIFY:n" + filler(20) + longText.left(30)).left(cBound);
    QTest::newRow("a long tagged line keeps the bound after its tag")
        << QByteArrayList{report + longText} << true << (report + longText).left(cBound);
    QTest::newRow("a tag past a long tagged line's bound wins")
        << QByteArrayList{report + longText, "TESTFIXTURE:FINISH:SUCCESS"} << true
        << QByteArray("TESTFIXTURE:FINISH:SUCCESS");
    // A trailing "TESTFIX" is not a whole match, so the earlier tag's 64 bytes stay.
    QTest::newRow("half a tag at the end stays unread")
        << QByteArrayList{report + longText + "TESTFIX"} << true << (report + longText).left(cBound);
}

void tst_LineKeeper::keepsWhatTheStepsRead()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(bool, tagged);
    QFETCH(QByteArray, kept);
    // When untagged, a default-constructed expression is set as the tag. The row with a report
    // after long text then still keeps the line's start.
    QCOMPARE(keptOf(pieces, tagged ? cTag : QRegularExpression()), kept);
}

void tst_LineKeeper::sameAtEveryCut_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("kept");
    const QByteArray report = "TESTFIXTURE:PARTIALFAIL:ERR260-9 x";
    QTest::newRow("report after text") << filler(150) + report << report;
    QTest::newRow("two reports") << filler(70) + "TESTFIXTURE:a" + filler(90) + report << report;
    // Report plus 80 filler bytes: 34 bytes of report and the first 30 filler bytes make up the 64
    // kept.
    QTest::newRow("report then text") << filler(90) + report + filler(80) << (report + filler(80)).left(cBound);
}

void tst_LineKeeper::sameAtEveryCut()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, kept);
    // The second cut steps by 7 from the first, so the middle piece can be empty. The last piece
    // always has at least one byte, since second stays below the size.
    for (int first = 1; first < line.size(); ++first) {
        for (int second = first; second < line.size(); second += 7) {
            const QByteArrayList pieces{line.left(first), line.mid(first, second - first), line.mid(second)};
            QVERIFY2(keptOf(pieces, cTag) == kept, qPrintable(QString("cut at %1 and %2").arg(first).arg(second)));
        }
    }
}

void tst_LineKeeper::memoryStaysBounded()
{
    // Megabytes on one line in reads of any size, tags now and then.
    tcLineKeeper keeper(cBound);
    keeper.setTag(cTag);
    // The fixed seed makes every run feed the same reads.
    QRandomGenerator random(7);
    QByteArray last;
    for (int read = 0; read < 3000; ++read) {
        // bounded excludes its upper end, so pieces are 1 to 191 bytes long.
        QByteArray piece = filler(int(random.bounded(1, 3 * cBound)));
        // About one read in ten ends with a numbered tag, and last remembers the newest one.
        if (random.bounded(10) == 0) {
            last = "TESTFIXTURE:" + QByteArray::number(read);
            piece += last;
        }
        keeper.append(piece.constData(), piece.size());
        // After every read the keeper holds at most 128 bytes, however many megabytes the line has
        // grown to.
        QVERIFY2(keeper.heldBytes() <= 2 * cBound, qPrintable(QString::number(keeper.heldBytes())));
    }
    // A numbered tag is far shorter than 64 bytes, so the kept line begins with the last whole tag
    // fed in.
    QVERIFY(keeper.kept().startsWith(last));
}

void tst_LineKeeper::takeStartsAFreshLine()
{
    tcLineKeeper keeper(cBound);
    keeper.setTag(cTag);
    const QByteArray first = filler(200) + "TESTFIXTURE:one" + filler(100);
    keeper.append(first.constData(), first.size());
    // Only the side effect matters: take() empties the keeper.
    keeper.take();
    QCOMPARE(keeper.heldBytes(), 0);
    keeper.append("next", 4);
    // Nothing of the earlier line, neither its tag nor its filler, carries over into the next one.
    QCOMPARE(keeper.take(), QByteArray("next"));
}

// Runs without creating an application object; the keeper is fed bytes directly.
QTEST_APPLESS_MAIN(tst_LineKeeper)
#include "tst_linekeeper.moc"
