#include "tcpacketlink.h"

tcPacketLink::tcPacketLink(tSink sink, QObject* parent) : QObject(parent), sink(std::move(sink))
{
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &tcPacketLink::sendPiece);
}

void tcPacketLink::setPacketSeed(std::optional<quint32> seed)
{
    clear();
    packetiser.reset();
    if (seed)
        packetiser.emplace(*seed);
}

void tcPacketLink::write(const QByteArray& bytes)
{
    if (!packetiser) {
        sink(bytes);
        return;
    }
    buffered.append(bytes);
    schedule();
}

void tcPacketLink::clear()
{
    buffered.clear();
    timer.stop();
}

// The next piece is drawn when it is due: its gap first, then at most its
// size of whatever has arrived by then.
void tcPacketLink::schedule()
{
    if (buffered.isEmpty() || timer.isActive())
        return;
    piece = packetiser->next();
    timer.start(piece.gapMs);
}

void tcPacketLink::sendPiece()
{
    const QByteArray out = buffered.left(piece.size);
    buffered.remove(0, out.size());
    sink(out);
    if (buffered.isEmpty())
        emit drained();
    schedule();
}
