#include "tcconsoledecoder.h"

namespace {
const char* const cConsoleCodec = "UTF-8";
// A byte-order mark is console text like any other, wherever it comes.
constexpr QTextCodec::ConversionFlags cFlags = QTextCodec::IgnoreHeader;
} // namespace

tcConsoleDecoder::tcConsoleDecoder()
    : codec(QTextCodec::codecForName(cConsoleCodec)), state(new QTextCodec::ConverterState(cFlags))
{
}

tcConsoleDecoder::~tcConsoleDecoder() = default;

QString tcConsoleDecoder::decode(const QByteArray& bytes)
{
    return codec->toUnicode(bytes.constData(), bytes.size(), state.get());
}

void tcConsoleDecoder::reset()
{
    state.reset(new QTextCodec::ConverterState(cFlags));
}
