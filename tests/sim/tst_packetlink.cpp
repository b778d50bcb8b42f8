// The adapter between the simulated board and the fixture: what it cuts,
// how it paces the pieces, and that every byte arrives once and in order.
#include "tcpacketiser.h"
#include "tcpacketlink.h"
#include <QSignalSpy>
#include <QTest>

namespace {
constexpr int cDraws = 20000;
constexpr int cDrainMs = 20000;
const QByteArray cPrompt = "usb3board login: ";
const QByteArray cTagged = "TESTFIXTURE:RESPOND:Is the green status LED on?\r\n";

QList<tcPacketiser::tcPiece> draws(quint32 seed, int count)
{
    tcPacketiser p(seed);
    QList<tcPacketiser::tcPiece> out;
    for (int i = 0; i < count; ++i)
        out << p.next();
    return out;
}

// A long stream that is not periodic, so a lost or doubled byte shows.
QByteArray numberedStream(int lines)
{
    QByteArray out;
    for (int i = 0; i < lines; ++i)
        out += "[" + QByteArray::number(i) + "] TESTFIXTURE:line " + QByteArray::number(i * 7919) + "\r\n";
    return out;
}
} // namespace

class tst_PacketLink : public QObject
{
    Q_OBJECT
private slots:
    void piecesAndGapsInRange_data();
    void piecesAndGapsInRange();
    void seedRepeats();
    void passesThroughWithoutSeed();
    void everyByteOnceInOrder_data();
    void everyByteOnceInOrder();
    void cutsPromptsAndTaggedLines();
    void clearDropsWhatIsOnItsWay();
};

void tst_PacketLink::piecesAndGapsInRange_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::newRow("0") << 0u;
    QTest::newRow("1") << 1u;
    QTest::newRow("4242") << 4242u;
    QTest::newRow("largest") << 0xffffffffu;
}

// Every size from one byte to a full packet comes up, and every gap from
// none to the whole latency time; nothing outside.
void tst_PacketLink::piecesAndGapsInRange()
{
    QFETCH(quint32, seed);
    QSet<int> sizes;
    QSet<int> gaps;
    for (const tcPacketiser::tcPiece& piece : draws(seed, cDraws)) {
        QVERIFY2(piece.size >= 1 && piece.size <= tcPacketiser::cMaxPiece, qPrintable(QString::number(piece.size)));
        QVERIFY2(piece.gapMs >= 0 && piece.gapMs <= tcPacketiser::cMaxGapMs, qPrintable(QString::number(piece.gapMs)));
        sizes << piece.size;
        gaps << piece.gapMs;
    }
    QCOMPARE(sizes.size(), tcPacketiser::cMaxPiece);
    QCOMPARE(gaps.size(), tcPacketiser::cMaxGapMs + 1);
}

void tst_PacketLink::seedRepeats()
{
    const auto sizesOf = [](const QList<tcPacketiser::tcPiece>& pieces) {
        QList<int> out;
        for (const auto& p : pieces)
            out << p.size * 100 + p.gapMs;
        return out;
    };
    QCOMPARE(sizesOf(draws(7, 500)), sizesOf(draws(7, 500)));
    QVERIFY(sizesOf(draws(7, 500)) != sizesOf(draws(8, 500)));
}

void tst_PacketLink::passesThroughWithoutSeed()
{
    QList<QByteArray> pieces;
    tcPacketLink link([&](const QByteArray& b) { pieces << b; });
    link.write(cPrompt);
    link.write(cTagged);
    QCOMPARE(pieces, QList<QByteArray>({cPrompt, cTagged}));
    QVERIFY(link.isIdle());
}

void tst_PacketLink::everyByteOnceInOrder_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("writeSize");
    QTest::newRow("seed 1, one big write") << 1u << 100000;
    QTest::newRow("seed 2, line-sized writes") << 2u << 40;
    QTest::newRow("seed 3, single bytes") << 3u << 1;
}

// Writes keep coming while earlier pieces are still on their way (as the
// echo and the board's programs write), and each piece is 1 to 64 bytes.
void tst_PacketLink::everyByteOnceInOrder()
{
    QFETCH(quint32, seed);
    QFETCH(int, writeSize);
    const QByteArray stream = numberedStream(150);
    QList<QByteArray> pieces;
    tcPacketLink link([&](const QByteArray& b) { pieces << b; });
    link.setPacketSeed(seed);
    QSignalSpy drained(&link, &tcPacketLink::drained);
    for (int at = 0; at < stream.size(); at += writeSize) {
        link.write(stream.mid(at, writeSize));
        if (at % (writeSize * 5) == 0)
            QTest::qWait(3);
    }
    QTRY_VERIFY_WITH_TIMEOUT(link.isIdle(), cDrainMs);
    QVERIFY(drained.count() >= 1);
    QByteArray joined;
    for (const QByteArray& piece : pieces) {
        QVERIFY(piece.size() >= 1 && piece.size() <= tcPacketiser::cMaxPiece);
        joined += piece;
    }
    QCOMPARE(joined, stream);
    QVERIFY(pieces.size() >= stream.size() / tcPacketiser::cMaxPiece);
}

// Written whole into an idle link, a prompt and a tagged line are cut where
// the seed says, the same way every time; some seed cuts each of them.
void tst_PacketLink::cutsPromptsAndTaggedLines()
{
    const auto firstPieces = [](quint32 seed, const QByteArray& text) {
        QList<QByteArray> pieces;
        tcPacketLink link([&](const QByteArray& b) { pieces << b; });
        link.setPacketSeed(seed);
        link.write(text);
        if (!QTest::qWaitFor([&] { return link.isIdle(); }, cDrainMs))
            pieces << "(still sending)";
        return pieces;
    };
    for (const QByteArray& text : {cPrompt, cTagged}) {
        int cut = 0;
        for (quint32 seed = 1; seed <= 8; ++seed) {
            const QList<QByteArray> pieces = firstPieces(seed, text);
            QCOMPARE(pieces, firstPieces(seed, text));
            QCOMPARE(pieces.join(), text);
            cut += pieces.size() > 1 ? 1 : 0;
        }
        QVERIFY2(cut > 0, text.constData());
    }
}

void tst_PacketLink::clearDropsWhatIsOnItsWay()
{
    QList<QByteArray> pieces;
    tcPacketLink link([&](const QByteArray& b) { pieces << b; });
    link.setPacketSeed(5);
    link.write(numberedStream(20));
    link.clear();
    QVERIFY(link.isIdle());
    QTest::qWait(2 * tcPacketiser::cMaxGapMs + 10);
    QVERIFY(pieces.isEmpty());
    link.write(cPrompt);
    QTRY_VERIFY_WITH_TIMEOUT(link.isIdle(), cDrainMs);
    QCOMPARE(pieces.join(), cPrompt);
}

QTEST_GUILESS_MAIN(tst_PacketLink)
#include "tst_packetlink.moc"
