#include "tcoutputqueue.h"
#include "tcconsolepty.h"

tcOutputQueue::tcOutputQueue(tcConsolePty* console, QObject* parent) : QObject(parent), console(console)
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &tcOutputQueue::pump);
}

void tcOutputQueue::setChunking(int size, int delayMs)
{
    chunkSize = size;
    chunkDelayMs = delayMs;
}

QByteArray tcOutputQueue::translated(const QString& text) const
{
    QByteArray bytes = text.toUtf8();
    if (useCrlf)
        bytes.replace("\n", "\r\n");
    return bytes;
}

void tcOutputQueue::line(const QString& text, int delayMs)
{
    push({translated(text + '\n'), {}, delayMs, false});
}

void tcOutputQueue::text(const QString& text, int delayMs, bool whole)
{
    push({translated(text), {}, delayMs, whole});
}

void tcOutputQueue::raw(const QByteArray& bytes, int delayMs)
{
    push({bytes, {}, delayMs, false});
}

void tcOutputQueue::action(tAction fn, int delayMs)
{
    push({{}, std::move(fn), delayMs, false});
}

void tcOutputQueue::clear()
{
    items.clear();
    timer.stop();
    delayServed = false;
}

void tcOutputQueue::push(tcItem item)
{
    items.append(std::move(item));
    if (!timer.isActive())
        timer.start(0);
}

// Sends the head of the queue: first its delay, then one chunk per pass.
void tcOutputQueue::pump()
{
    if (items.isEmpty())
        return;
    tcItem& head = items.first();
    if (!delayServed && head.delayMs > 0) {
        delayServed = true;
        timer.start(head.delayMs);
        return;
    }
    delayServed = false;
    if (head.fn) {
        const tAction fn = items.takeFirst().fn;
        fn();  // may clear or refill the queue
    } else {
        const int n = (chunkSize > 0 && !head.whole) ? chunkSize : head.bytes.size();
        console->write(head.bytes.left(n));
        head.bytes.remove(0, n);
        if (head.bytes.isEmpty())
            items.removeFirst();
        else {
            // The rest of this item follows after the chunk pause, with no
            // new item delay.
            delayServed = true;
            timer.start(chunkDelayMs);
            return;
        }
    }
    if (!items.isEmpty() && !timer.isActive())
        timer.start(0);
}
