#pragma once
#include <QElapsedTimer>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>
#include <QVector>
#include <functional>

class QTextDocument;

// Appends text to the end of a read-only pane's document at a cost per
// character that does not grow with the length of the line it ends up in.
//
// Qt lays a paragraph out again whole whenever text is added to it, and a
// paragraph without break opportunities costs more than linear time, so a
// console line that never ends (a board printing dots) made every read
// dearer than the last. The document therefore gets a paragraph break every
// cMaxBlockChars characters of a long line; the pane's own text, which is
// what its files hold and what is searched, keeps the line whole: text()
// is exactly what the pane's plain text would be had everything been
// inserted at once, however the text was cut into appends.
class tcPaneWriter
{
public:
    // Longest paragraph the document is given.
    static constexpr int cMaxBlockChars = 512;
    // Most characters one coalesced insert lays out: a burst of text (a
    // tagged line of megabytes) goes in slice by slice, with the thread
    // free between slices at least as long as the last one took.
    static constexpr int cMaxSliceChars = 16384;

    struct tSegment
    {
        QString text;
        QTextCharFormat format;
    };

    // What ends a line of the pane's text. Any other character that would
    // break a line (breaksLine()) is shown in its visible form instead.
    enum teLineEnds {
        // The fixture's own reports: a line feed only.
        eLineFeed,
        // A console: a line feed, a carriage return and line feed, or a
        // carriage return alone.
        eConsoleLineEnds,
    };

    // The document belongs to the caller and must outlive the writer.
    tcPaneWriter(QTextDocument* document, teLineEnds lineEnds);

    // Appends the pieces as one edit, so the document is laid out once.
    // Returns the text they added to text().
    QString append(const QVector<tSegment>& segments);
    QString append(const QString& text, const QTextCharFormat& format);

    // With an interval, appends that come sooner than that after the last
    // insert (or sooner than 20 times its cost, so laying text out never
    // takes more than a small share of the thread) are queued and inserted
    // together when it has passed, at most cMaxSliceChars at a time;
    // text() has them at once.
    void setCoalescing(int intervalMs);
    // Called after each insert into the document (to show its end).
    void setAfterInsert(std::function<void()> callback) { afterInsert = std::move(callback); }
    // With a limit, the document keeps only about its last that many
    // characters: whole paragraphs are dropped from its start once it holds
    // more, down to three quarters of the limit, so a board that talks for
    // hours does not fill the memory with a pane nobody scrolls back through.
    // text() is not cut.
    void setShownLimit(int characters) { shownLimit = characters; }
    // Off: text() stays empty, for a pane whose whole text its caller keeps
    // elsewhere (a console log file): what append() returns is all there is.
    void setKeepsText(bool keeps) { keepsText = keeps; }
    // Inserts everything queued now, in one edit.
    void flush();

    // The pane's text as a whole.
    QString text() const;
    void clear();

private:
    QString takePlainText(const QString& text);
    QString withSoftBreaks(const QString& plain);
    void insert(const QVector<tSegment>& segments);
    void insertSlice();
    QVector<tSegment> takeSlice();
    void dropOldestShown();
    int nextInsertInMs() const;

    QTextDocument* document;
    QTextCursor cursor;
    teLineEnds lineEnds;
    QString plainText;
    // A carriage return that ended the last append: a line feed that opens
    // the next one belongs to it.
    bool pendingCarriageReturn = false;
    // Characters of the document's last paragraph.
    int blockChars = 0;

    int shownLimit = 0;
    bool keepsText = true;
    int coalesceMs = 0;
    QVector<tSegment> queued;
    QTimer flushTimer;
    QElapsedTimer sinceInsert;
    qint64 lastInsertCostNs = 0;
    std::function<void()> afterInsert;
};
