#include "testfixtureconstants.h"
#include <QMessageBox>

const QMap<QString, tcBoardEntry> boardCatalogue = {
    {"80-004410", {"Power IO USB 3.0 HDMI Brevlor", "USB 3 Interface Board", false}},
    {"80-004510", {"Power IO USB 3.0 HDMI Brevlor A10s", "USB 3 Interface Board", false}},
    {"80-004511", {"Power IO USB 3.0 HDMI Brevlor Cyclone V", "USB 3 Interface Board", false}},
};

const QVector<teBarcodeField> deviceBarcodeFormat = {ePartNumber, eSerialNumber, eWorkOrder};
const QVector<teBarcodeField> daughterCardBarcodeFormat = {eSerialNumber, ePartNumber, eDaughterTag,
                                                           eWorkOrder, eRevision};
const QVector<teBarcodeField> mainBoardBarcodeFormat = {eSerialNumber, ePartNumber, eMainTag,
                                                        eWorkOrder, eRevision};

const QRegularExpression partNumberRegex("^80-[0-9]{6}");
// A field rule covers the whole text: \A and \z, since "$" would also match
// before a final line feed and let "B\n" pass for a revision.
const QRegularExpression revisionRegex("\\A[a-zA-Z]\\z");
const QRegularExpression workOrderRegex("\\A([0-9]+)-([0-9]+)-([0-9]+)\\z");
const QRegularExpression scriptVersionRegex("Test script version: ([0-9]+)");
const QRegularExpression barcodeCharRegex("[a-zA-Z0-9, -]");

const QHash<int, QString> buttonLabels = {
    {QMessageBox::Yes, "Yes"},
    {QMessageBox::No, "No"},
    {QMessageBox::Ok, "Ok"},
    {QMessageBox::Cancel, "Cancel"},
};

QString buttonLabel(int button) { return buttonLabels.value(button); }

const QString connectionLabel = "Connection";
const QString consoleLabel = "Console";
const QString usb3Label = "USB3";
const QString referenceImagePath = ":/ref_imgs/usb3_ref_img.png";

bool breaksLine(QChar c)
{
    switch (c.unicode()) {
    case 0x0a: // line feed
    case 0x0b: // vertical tab
    case 0x0c: // form feed
    case 0x0d: // carriage return
    case 0x1c: // file separator
    case 0x1d: // group separator
    case 0x1e: // record separator
    case 0x85: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
    case 0xfdd0: // a text document's frame start
    case 0xfdd1: // and frame end
        return true;
    default:
        return false;
    }
}

QString visibleChar(QChar c)
{
    switch (c.unicode()) {
    case '\r':
        return QStringLiteral("\\r");
    case '\n':
        return QStringLiteral("\\n");
    case '\t':
        return QStringLiteral("\\t");
    default:
        return c.unicode() < 0x100 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                   : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
}

QString visibleText(const QString& text)
{
    // Runs of characters shown as they are go in whole: a board's line may
    // be megabytes long.
    QString shown;
    const QChar* const chars = text.constData();
    const int size = text.size();
    int runStart = 0;
    for (int i = 0; i < size; ++i) {
        const QChar c = chars[i];
        const bool printableAscii = c.unicode() >= 0x20 && c.unicode() < 0x7f;
        if (printableAscii || (c.category() != QChar::Other_Control && !breaksLine(c)))
            continue;
        if (runStart == 0)
            shown.reserve(size + 8);
        shown.append(chars + runStart, i - runStart);
        shown += visibleChar(c);
        runStart = i + 1;
    }
    if (runStart == 0)
        return text;
    shown.append(chars + runStart, size - runStart);
    return shown;
}

QString partNumberKey(const QString& text)
{
    return partNumberRegex.match(text).captured(0);
}
