#include "tcoutputqueue.h"
#include "tcpacketlink.h"

tcOutputQueue::tcOutputQueue(tcPacketLink* link, QObject* parent) : QObject(parent), link(link)
{
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &tcOutputQueue::pump);
    connect(link, &tcPacketLink::drained, this, [this] {
        if (!items.isEmpty() && !timer.isActive())
            timer.start(0);
    });
}

void tcOutputQueue::setChunking(int size, int delayMs)
{
    chunkSize = size;
    chunkDelayMs = delayMs;
}

QByteArray tcOutputQueue::lineEnd() const
{
    return useCrlf ? "\r\n" : "\n";
}

QByteArray tcOutputQueue::translated(const QString& text) const
{
    return text.toUtf8().replace("\n", lineEnd());
}

void tcOutputQueue::line(const QString& text, int delayMs)
{
    push({translated(text + '\n'), {}, delayMs});
}

void tcOutputQueue::text(const QString& text, int delayMs)
{
    push({translated(text), {}, delayMs});
}

void tcOutputQueue::raw(const QByteArray& bytes, int delayMs)
{
    push({bytes, {}, delayMs});
}

void tcOutputQueue::action(tAction fn, int delayMs)
{
    push({{}, std::move(fn), delayMs});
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
    if (head.fn && !link->isIdle())
        return;  // the text before the action is still on its way; drained() resumes
    delayServed = false;
    if (head.fn) {
        const tAction fn = items.takeFirst().fn;
        fn();  // may clear or refill the queue
    } else {
        const int n = chunkSize > 0 ? chunkSize : head.bytes.size();
        link->write(head.bytes.left(n));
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
