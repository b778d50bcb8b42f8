#pragma once
#include "tcpacketiser.h"
#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

// The link between the board's UART and the fixture: everything the board
// sends, its terminal's echo included, goes through it in order. Without a
// packetiser it passes the bytes on at once; with one it cuts them at
// arbitrary points, prompts and tagged lines alike, and paces the pieces.
class tcPacketLink : public QObject
{
    Q_OBJECT
public:
    using tSink = std::function<void(const QByteArray&)>;

    explicit tcPacketLink(tSink sink, QObject* parent = nullptr);

    void setPacketSeed(std::optional<quint32> seed);
    void write(const QByteArray& bytes);
    // Drops what has not gone out yet (the board lost its power).
    void clear();
    bool isIdle() const { return buffered.isEmpty(); }

signals:
    // The last byte written has gone out.
    void drained();

private:
    void schedule();
    void sendPiece();

    tSink sink;
    std::optional<tcPacketiser> packetiser;
    tcPacketiser::tcPiece piece;
    QByteArray buffered;
    QTimer timer;
};
