#pragma once
#include <QByteArray>
#include <QString>
#include <QTextCodec>
#include <memory>

// Turns the board's console bytes into text as one UTF-8 stream: a
// character cut between two reads comes out whole with the read that ends
// it. Bytes that are not UTF-8 become replacement characters, as in a
// one-shot conversion.
class tcConsoleDecoder
{
public:
    tcConsoleDecoder();
    ~tcConsoleDecoder();

    QString decode(const QByteArray& bytes);
    // Forgets a character cut at the end of the last read.
    void reset();

private:
    QTextCodec* codec;
    std::unique_ptr<QTextCodec::ConverterState> state;
};
