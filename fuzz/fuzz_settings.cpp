// The settings store as outside input: values of any type, or an INI file of
// any bytes, under the panel's keys. The panel loads them without harm, only
// ever selects a listed serial port, and leaves the wear tables as they were:
// it writes them only when it counts an insertion, never on its way out, so a
// viewer that closes cannot undo another viewer's counts.
#include "controller/tctestfixturecontrolwidget.h"
#include "fuzzsupport.h"
#include "tcsettings.h"
#include <QComboBox>
#include <QDataStream>
#include <QFile>
#include <QSettings>
#include <fuzzer/FuzzedDataProvider.h>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {
const QString cGroup = QStringLiteral("TestFixture");
const QStringList cKeys = {QStringLiteral("port"), QStringLiteral("LogDir"), QStringLiteral("insertions"),
                           QStringLiteral("daughterCards")};
const QByteArray cGroupHeader = "[TestFixture]\n";
constexpr int cMaxDepth = 3;
constexpr size_t cMaxItems = 8;
constexpr size_t cMaxText = 64;

enum teStoreKind { eRawFile, eRawEntries, eTypedValues, eStoreKinds };

enum teValueKind {
    eAbsent, eText, eInteger, eLarge, eReal, eFlag, eBytes, eTextList, eList, eMap, eValueKinds
};

QString text(FuzzedDataProvider& input)
{
    const std::string bytes = input.ConsumeRandomLengthString(cMaxText);
    return QString::fromUtf8(bytes.data(), int(bytes.size()));
}

QVariant value(FuzzedDataProvider& input, int depth)
{
    const int last = depth < cMaxDepth ? eValueKinds - 1 : eList - 1;
    switch (input.ConsumeIntegralInRange<int>(eAbsent, last)) {
    case eAbsent:
        return QVariant();
    case eText:
        return text(input);
    case eInteger:
        return input.ConsumeIntegral<int>();
    case eLarge:
        return QVariant::fromValue(input.ConsumeIntegral<qlonglong>());
    case eReal:
        return input.ConsumeFloatingPoint<double>();
    case eFlag:
        return input.ConsumeBool();
    case eBytes:
        return QByteArray::fromStdString(input.ConsumeRandomLengthString(cMaxText));
    case eTextList: {
        QStringList list;
        for (size_t n = input.ConsumeIntegralInRange<size_t>(0, cMaxItems); n > 0; --n)
            list << text(input);
        return list;
    }
    case eList: {
        QVariantList list;
        for (size_t n = input.ConsumeIntegralInRange<size_t>(0, cMaxItems); n > 0; --n)
            list << value(input, depth + 1);
        return list;
    }
    default: {
        QVariantMap map;
        for (size_t n = input.ConsumeIntegralInRange<size_t>(0, cMaxItems); n > 0; --n)
            map.insert(text(input), value(input, depth + 1));
        return map;
    }
    }
}

void writeTyped(const QString& file, FuzzedDataProvider& input)
{
    QSettings store(file, QSettings::IniFormat);
    store.beginGroup(cGroup);
    for (const QString& key : cKeys) {
        const QVariant stored = value(input, 0);
        if (stored.isValid())
            store.setValue(key, stored);
    }
    store.endGroup();
    store.sync();
}

void writeRaw(const QString& file, const QByteArray& header, const std::string& bytes)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fuzz::fail("the scratch settings file cannot be written");
    out.write(header);
    out.write(bytes.data(), qint64(bytes.size()));
}

// Each input gets a file of its own: QSettings caches a file it has read and
// would not notice a rewrite of the same size within the same second.
QString nextStoreFile()
{
    static int serial = 0;
    const QString previous = fuzz::scratchPath(QStringLiteral("store-%1.ini").arg(serial));
    QFile::remove(previous);
    return fuzz::scratchPath(QStringLiteral("store-%1.ini").arg(++serial));
}

// The stored wear tables as bytes, so that values which never compare equal
// to themselves (NaN) still compare.
QByteArray storedWearTables(const QString& file)
{
    QSettings store(file, QSettings::IniFormat);
    store.beginGroup(cGroup);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << store.value(cKeys.at(2)) << store.value(cKeys.at(3));
    return bytes;
}

void checkPort(tcTestFixtureControlWidget* panel)
{
    const QComboBox* ports = panel->findChild<QComboBox*>("serialPortComboBox");
    const QString port = panel->serialPortName();
    if (!port.isEmpty() && ports->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        fuzz::fail("a stored port name that is not listed was selected");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString file = nextStoreFile();
    tcSettings::setStoreFile(file);
    switch (input.ConsumeIntegralInRange<int>(eRawFile, eStoreKinds - 1)) {
    case eRawFile:
        writeRaw(file, QByteArray(), input.ConsumeRemainingBytesAsString());
        break;
    case eRawEntries:
        writeRaw(file, cGroupHeader, input.ConsumeRemainingBytesAsString());
        break;
    default:
        writeTyped(file, input);
        break;
    }

    const QByteArray before = storedWearTables(file);
    {
        auto panel = fuzz::newPanel();
        checkPort(panel.get());
    }
    tcSettings::setStoreFile(file);
    if (storedWearTables(file) != before)
        fuzz::fail("the panel rewrote wear tables it did not count");
    return 0;
}
