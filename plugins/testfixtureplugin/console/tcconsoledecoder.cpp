#include "tcconsoledecoder.h"

namespace {
const char* const cConsoleCodec = "UTF-8";
// As a one-shot conversion does, a byte-order mark is dropped only at the
// start of the stream.
constexpr QTextCodec::ConversionFlags cFlags = QTextCodec::DefaultConversion;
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
