// The console's text handling without a panel: the UTF-8 stream decoder,
// the bounded match window of chunk-mode waits and the pane writer.
#include "controller/tcpanewriter.h"
#include "console/tcconsoledecoder.h"
#include "console/tcconsolematchwindow.h"
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
// What a pane shows as plain text when the whole text is inserted at once:
// the standard every cut of the same text must meet, for text without
// characters that the writer shows in their visible form.
QString plainTextOfOneInsert(const QString& text)
{
    QTextDocument document;
    QTextCursor(&document).insertText(text);
    return document.toPlainText();
}

// What a reader of a text file, a text document or a pane may take for the
// end of a line; stated here on its own, apart from the writer's rule.
bool endsALine(uint c)
{
    return c == 0x0a || c == 0x0b || c == 0x0c || c == 0x0d || (c >= 0x1c && c <= 0x1e) || c == 0x85
        || c == 0x2028 || c == 0x2029 || c == 0xfdd0 || c == 0xfdd1;
}

// The code points of `text` that end a line.
QVector<uint> lineEndsIn(const QString& text)
{
    QVector<uint> found;
    for (uint c : text.toUcs4()) {
        if (endsALine(c))
            found << c;
    }
    return found;
}

QString appendInPieces(tcPaneWriter& writer, const QString& text, const QVector<int>& cuts)
{
    int from = 0;
    for (int cut : cuts) {
        writer.append(text.mid(from, cut - from), QTextCharFormat());
        from = cut;
    }
    writer.append(text.mid(from), QTextCharFormat());
    return writer.text();
}

int longestBlock(const QTextDocument& document)
{
    int longest = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        longest = qMax(longest, block.length() - 1);
    return longest;
}
} // namespace

class tst_ConsoleText : public QObject
{
    Q_OBJECT

private slots:
    void decoderJoinsCharactersCutBetweenReads_data();
    void decoderJoinsCharactersCutBetweenReads();
    void matchWindowStaysBounded();
    void matchWindowForgetsOnReset();
    void paneTextIsTheTextOfOneInsert_data();
    void paneTextIsTheTextOfOneInsert();
    void onlyTheWritersLineEndsBreakALine_data();
    void onlyTheWritersLineEndsBreakALine();
    void noOtherCodePointBreaksALine_data();
    void noOtherCodePointBreaksALine();
    void longLineKeepsParagraphsShort_data();
    void longLineKeepsParagraphsShort();
    void segmentsKeepTheirFormats();
    void coalescedAppendsFollowSoon();
    void burstGoesInBySlices_data();
    void burstGoesInBySlices();
    void clearStartsAfresh();
    void paneKeepsItsLastCharacters_data();
    void paneKeepsItsLastCharacters();
};

void tst_ConsoleText::decoderJoinsCharactersCutBetweenReads_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("two-byte character") << QByteArray("23 \xc2\xb0" "C\n");
    QTest::newRow("three-byte character") << QByteArray("\xe2\x82\xac 5");
    QTest::newRow("four-byte character") << QByteArray("ok \xf0\x9f\x98\x80!");
    QTest::newRow("byte-order mark at the start") << QByteArray("\xef\xbb\xbfroot");
    QTest::newRow("bytes that are not UTF-8") << QByteArray("a\xff\xfe" "b\xc3(");
}

void tst_ConsoleText::decoderJoinsCharactersCutBetweenReads()
{
    QFETCH(QByteArray, bytes);
    const QString whole = QString::fromUtf8(bytes);
    for (int cut = 0; cut <= bytes.size(); ++cut) {
        tcConsoleDecoder decoder;
        QString text = decoder.decode(bytes.left(cut));
        text += decoder.decode(bytes.mid(cut));
        QCOMPARE(text, whole);
    }
    // One byte per read.
    tcConsoleDecoder decoder;
    QString text;
    for (char byte : bytes)
        text += decoder.decode(QByteArray(1, byte));
    QCOMPARE(text, whole);
}

void tst_ConsoleText::matchWindowStaysBounded()
{
    const QRegularExpression login("login:");
    tcConsoleMatchWindow window;
    const QByteArray noise = QByteArray(1000, '.') + "\n";
    for (int i = 0; i < 300; ++i) {
        QVERIFY(!window.append(noise, login));
        QVERIFY(window.text().size() < 2 * tcConsoleMatchWindow::cMaxChars);
    }
    QVERIFY(window.text().size() >= tcConsoleMatchWindow::cMaxChars);
    // The pattern cut over three reads after all that still matches.
    QVERIFY(!window.append("usb3board lo", login));
    QVERIFY(!window.append("gin", login));
    QVERIFY(window.append(": ", login));
    QVERIFY(window.text().endsWith("usb3board login: "));
}

void tst_ConsoleText::matchWindowForgetsOnReset()
{
    const QRegularExpression degree(QString::fromUtf8("\xc2\xb0" "C"));
    tcConsoleMatchWindow window;
    QVERIFY(!window.append("23 \xc2", degree));
    window.reset();
    // The cut character and the text before the reset are gone.
    QVERIFY(!window.append("\xb0" "C", degree));
    QVERIFY(!window.text().contains("23"));
    QVERIFY(window.append(" 24 \xc2\xb0" "C", degree));
}

void tst_ConsoleText::paneTextIsTheTextOfOneInsert_data()
{
    QTest::addColumn<QString>("text");
    // Empty: the text a document would show.
    QTest::addColumn<QString>("expected");

    const QString sameAsADocument;
    QTest::newRow("lines") << "root@board:~# ls\nbin\netc\n" << sameAsADocument;
    QTest::newRow("carriage return and line feed") << "one\r\ntwo\r\n\r\nthree" << sameAsADocument;
    QTest::newRow("carriage returns alone") << "progress 10%\rprogress 20%\r\rdone\r" << sameAsADocument;
    QTest::newRow("line and paragraph separators are shown")
        << QString("a") + QChar(QChar::LineSeparator) + "b" + QChar(QChar::ParagraphSeparator) + "c"
        << "a\\u2028b\\u2029c";
    QTest::newRow("no-break space, and frame marks shown")
        << QString("x") + QChar::Nbsp + "y" + QChar(0xfdd0) + "z" + QChar(0xfdd1) << "x y\\ufdd0z\\ufdd1";
    QTest::newRow("vertical tab, form feed, next line, information separators shown")
        << QString("a\vb\fc") + QChar(0x85) + "d\x1c" "e\x1d" "f\x1eg" << "a\\x0bb\\x0cc\\x85d\\x1ce\\x1df\\x1eg";
    QTest::newRow("tab and escape sequences stay") << "a\tb\x1b[0mc\n" << sameAsADocument;
    QTest::newRow("long line without a line end") << QString(1500, '.') << sameAsADocument;
    QTest::newRow("long lines with line ends") << QString(700, 'a') + "\r\n" + QString(1100, 'b') + "\n"
                                               << sameAsADocument;
    QTest::newRow("characters outside the basic plane at a break")
        << QString(511, 'x') + QString::fromUtf8("\xf0\x9f\x98\x80\xf0\x9f\x98\x80") + QString(600, 'y')
        << sameAsADocument;
}

void tst_ConsoleText::paneTextIsTheTextOfOneInsert()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    if (expected.isEmpty())
        expected = plainTextOfOneInsert(text);
    // Every cut into two pieces, and one character at a time.
    for (int cut = 0; cut <= text.size(); ++cut) {
        QTextDocument document;
        tcPaneWriter writer(&document, tcPaneWriter::eConsoleLineEnds);
        QCOMPARE(appendInPieces(writer, text, {cut}), expected);
    }
    QTextDocument document;
    tcPaneWriter writer(&document, tcPaneWriter::eConsoleLineEnds);
    QVector<int> everyChar;
    for (int i = 1; i < text.size(); ++i)
        everyChar << i;
    QCOMPARE(appendInPieces(writer, text, everyChar), expected);
    // Lines that fit are shown as they are.
    if (longestBlock(document) < tcPaneWriter::cMaxBlockChars)
        QCOMPARE(document.toPlainText() + (text.endsWith('\r') ? "\n" : ""), expected);
}

void tst_ConsoleText::onlyTheWritersLineEndsBreakALine_data()
{
    QTest::addColumn<int>("lineEnds");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("reports: a line feed only")
        << int(tcPaneWriter::eLineFeed) << "* a\rb\r\nc\n" << "* a\\rb\\r\nc\n";
    QTest::newRow("reports: separators shown")
        << int(tcPaneWriter::eLineFeed) << QString("* x") + QChar(0x2028) + "| Test Set Summary\n"
        << "* x\\u2028| Test Set Summary\n";
    QTest::newRow("console: a carriage return ends a line")
        << int(tcPaneWriter::eConsoleLineEnds) << "a\rb\r\nc\n" << "a\nb\nc\n";
}

void tst_ConsoleText::onlyTheWritersLineEndsBreakALine()
{
    QFETCH(int, lineEnds);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QTextDocument document;
    tcPaneWriter writer(&document, tcPaneWriter::teLineEnds(lineEnds));
    QCOMPARE(writer.append(text, QTextCharFormat()), expected);
    QCOMPARE(writer.text(), expected);
    // The pane shows the lines its text has, no more.
    QCOMPARE(document.blockCount(), expected.count('\n') + 1);
    QCOMPARE(document.toPlainText(), expected);
}

void tst_ConsoleText::noOtherCodePointBreaksALine_data()
{
    QTest::addColumn<int>("lineEnds");
    QTest::newRow("reports") << int(tcPaneWriter::eLineFeed);
    QTest::newRow("console") << int(tcPaneWriter::eConsoleLineEnds);
}

// Every code point, each on a line of its own: the pane's text and its
// document have exactly those lines, whatever the writer was given.
void tst_ConsoleText::noOtherCodePointBreaksALine()
{
    QFETCH(int, lineEnds);
    const bool console = lineEnds == tcPaneWriter::eConsoleLineEnds;
    QString text;
    int lines = 0;
    for (uint c = 0; c <= 0x10ffff; ++c) {
        if ((c >= 0xd800 && c <= 0xdfff) || c == '\n' || (console && c == '\r'))
            continue;
        text += 'a';
        text += QString::fromUcs4(&c, 1);
        text += "b\n";
        ++lines;
    }
    QTextDocument document;
    tcPaneWriter writer(&document, tcPaneWriter::teLineEnds(lineEnds));
    writer.append(text, QTextCharFormat());
    QCOMPARE(lineEndsIn(writer.text()), QVector<uint>(lines, '\n'));
    QCOMPARE(document.blockCount(), lines + 1);
    QCOMPARE(lineEndsIn(document.toPlainText()), QVector<uint>(lines, '\n'));
}

void tst_ConsoleText::longLineKeepsParagraphsShort_data()
{
    QTest::addColumn<int>("pieceSize");

    QTest::newRow("one character per append") << 1;
    QTest::newRow("62 characters per append") << 62;
    QTest::newRow("whole in one append") << 100000;
}

void tst_ConsoleText::longLineKeepsParagraphsShort()
{
    QFETCH(int, pieceSize);
    QTextDocument document;
    tcPaneWriter writer(&document, tcPaneWriter::eConsoleLineEnds);
    const QString line(20000, '.');
    for (int from = 0; from < line.size(); from += pieceSize)
        writer.append(line.mid(from, pieceSize), QTextCharFormat());
    QCOMPARE(longestBlock(document), tcPaneWriter::cMaxBlockChars);
    QCOMPARE(writer.text(), line);
    // The document holds the same characters, broken for display only.
    QCOMPARE(document.toPlainText().remove('\n'), line);
}

void tst_ConsoleText::segmentsKeepTheirFormats()
{
    QTextDocument document;
    tcPaneWriter writer(&document, tcPaneWriter::eConsoleLineEnds);
    QTextCharFormat black;
    black.setForeground(Qt::black);
    QTextCharFormat green;
    green.setForeground(Qt::darkGreen);
    green.setFontFamily("Courier");
    writer.append({{"* step\n", black}, {"----> Pass\n", green}});
    QCOMPARE(writer.text(), QString("* step\n----> Pass\n"));
    QTextCursor at(&document);
    at.setPosition(2);
    QCOMPARE(at.charFormat().foreground().color(), QColor(Qt::black));
    at.setPosition(QString("* step\n-").size());
    QCOMPARE(at.charFormat().foreground().color(), QColor(Qt::darkGreen));
    QCOMPARE(at.charFormat().fontFamily(), QString("Courier"));
}

void tst_ConsoleText::coalescedAppendsFollowSoon()
{
    QTextDocument document;
    tcPaneWriter writer(&document, tcPaneWriter::eConsoleLineEnds);
    writer.setCoalescing(200);
    writer.append("first ", QTextCharFormat());
    // The first append after a quiet spell is shown at once, the next ones
    // together once the interval has passed; the text has them all.
    QCOMPARE(document.toPlainText(), QString("first "));
    writer.append("second ", QTextCharFormat());
    writer.append("third", QTextCharFormat());
    QCOMPARE(document.toPlainText(), QString("first "));
    QCOMPARE(writer.text(), QString("first second third"));
    QTRY_COMPARE_WITH_TIMEOUT(document.toPlainText(), QString("first second third"), 5000);
    writer.append("!", QTextCharFormat());
    writer.flush();
    QCOMPARE(document.toPlainText(), QString("first second third!"));
}

void tst_ConsoleText::burstGoesInBySlices_data()
{
    QTest::addColumn<QString>("burst");
    QTest::newRow("one long line") << QString(40000, 'x');
    QString lines;
    while (lines.size() < 50000)
        lines += QString("[  %1] usb 1-1: device descriptor read\r\n").arg(lines.size(), 8);
    QTest::newRow("many lines") << lines;
    // A character outside the basic plane across the slice's end.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("pair at the cut") << QString(tcPaneWriter::cMaxSliceChars - 1, 'x') + pair + QString(20000, 'y');
    QTest::newRow("pair at a later cut") << QString(2 * tcPaneWriter::cMaxSliceChars - 1, 'x') + pair + "\r\n";
}

// A burst of text goes into the document a slice at a time, the event loop
// turning in between, and ends as one insert of it all would have left it;
// text() has all of it at once, and a flush puts the rest in at once.
void tst_ConsoleText::burstGoesInBySlices()
{
    QFETCH(QString, burst);
    QTextDocument whole;
    tcPaneWriter wholeWriter(&whole, tcPaneWriter::eConsoleLineEnds);
    wholeWriter.append(burst, QTextCharFormat());

    for (bool flushAtOnce : {false, true}) {
        QTextDocument document;
        tcPaneWriter writer(&document, tcPaneWriter::eConsoleLineEnds);
        writer.setCoalescing(50);
        writer.append(burst, QTextCharFormat());
        QCOMPARE(writer.text(), wholeWriter.text());
        const int softBreaks = tcPaneWriter::cMaxSliceChars / tcPaneWriter::cMaxBlockChars + 1;
        QVERIFY2(document.characterCount() <= tcPaneWriter::cMaxSliceChars + softBreaks + 1,
                 qPrintable(QString::number(document.characterCount())));
        if (flushAtOnce)
            writer.flush();
        else
            QTRY_COMPARE_WITH_TIMEOUT(document.characterCount(), whole.characterCount(), 10000);
        QCOMPARE(document.toPlainText(), whole.toPlainText());
    }
}

void tst_ConsoleText::clearStartsAfresh()
{
    QTextDocument document;
    tcPaneWriter writer(&document, tcPaneWriter::eConsoleLineEnds);
    writer.setCoalescing(10000);
    writer.append(QString(600, 'a') + "\r", QTextCharFormat());
    writer.append("queued", QTextCharFormat());
    writer.clear();
    QCOMPARE(writer.text(), QString());
    QCOMPARE(document.toPlainText(), QString());
    // A carriage return before the clear does not swallow this line feed.
    writer.append("\nnext", QTextCharFormat());
    writer.flush();
    QCOMPARE(writer.text(), QString("\nnext"));
    QCOMPARE(document.toPlainText(), QString("\nnext"));
}

void tst_ConsoleText::paneKeepsItsLastCharacters_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("short lines") << QString("[  12.345678] usb 1-1: new high-speed USB device number 2\n");
    QTest::newRow("CR LF lines") << QString("Checking supply rails\r\n");
    // A line without an end, shown in paragraphs of its own.
    QTest::newRow("dots") << QString(1000, '.');
}

// A board that talks for long fills no memory with the pane: the document
// keeps about its last characters, from a paragraph's start, while the
// writer's text keeps everything.
void tst_ConsoleText::paneKeepsItsLastCharacters()
{
    QFETCH(QString, line);
    constexpr int cLimit = 20000;
    QTextDocument document;
    tcPaneWriter writer(&document, tcPaneWriter::eConsoleLineEnds);
    writer.setShownLimit(cLimit);
    QString all;
    for (int i = 0; all.size() < 10 * cLimit; ++i) {
        const QString piece = QString::number(i) + " " + line;
        all += writer.append(piece, QTextCharFormat());
        QVERIFY(document.characterCount() <= cLimit + piece.size() + 1);
    }
    QCOMPARE(writer.text(), all);
    const QString shown = document.toPlainText();
    QVERIFY2(shown.size() >= cLimit / 2, qPrintable(QString::number(shown.size())));
    // What is shown is the end of the text, cut where a paragraph starts.
    QString shownAsText = shown;
    shownAsText.remove('\n');
    QString allAsText = all;
    allAsText.remove('\n');
    QVERIFY(allAsText.endsWith(shownAsText));
    QVERIFY(allAsText.size() > shownAsText.size());
    // Lines that fit a paragraph show whole: the first one shown is a line.
    const QString firstShown = shown.section('\n', 0, 0);
    if (line.size() < tcPaneWriter::cMaxBlockChars)
        QVERIFY2(("\n" + all).contains("\n" + firstShown + "\n"), qPrintable(firstShown));
}

QTEST_MAIN(tst_ConsoleText)
#include "tst_consoletext.moc"
