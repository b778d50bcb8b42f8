#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>

class tcPacketLink;

// Everything the board's programs say goes through this queue, in order:
// text with the board's line endings, cut into chunks and paced as the
// scenario says, and actions that run once the text before them has gone
// out. Prompts are text like any other: nothing keeps them in one piece.
class tcOutputQueue : public QObject
{
    Q_OBJECT
public:
    using tAction = std::function<void()>;

    tcOutputQueue(tcPacketLink* link, QObject* parent = nullptr);

    void setLineEnding(bool crlf) { useCrlf = crlf; }
    // The line ending as the board's terminal writes it.
    QByteArray lineEnd() const;
    void setChunking(int size, int delayMs);

    // A line: "\n" is appended; chunked like any text.
    void line(const QString& text, int delayMs = 0);
    // Text without a line ending added.
    void text(const QString& text, int delayMs = 0);
    // Bytes as they are, no line-ending translation.
    void raw(const QByteArray& bytes, int delayMs = 0);
    void action(tAction fn, int delayMs = 0);

    void clear();
    bool isIdle() const { return items.isEmpty(); }

private:
    struct tcItem
    {
        QByteArray bytes;
        tAction fn;
        int delayMs = 0;
    };
    void push(tcItem item);
    void pump();
    QByteArray translated(const QString& text) const;

    tcPacketLink* link;
    QList<tcItem> items;
    QTimer timer;
    bool useCrlf = false;
    int chunkSize = 0;
    int chunkDelayMs = 0;
    bool delayServed = false;
};
