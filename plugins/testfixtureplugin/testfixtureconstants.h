#pragma once
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QVector>

// Tables and patterns shared by the panel, the steps and the barcode reader.
// All are built when the library is loaded and never change.

struct tcBoardEntry
{
    QString description;   // written into the run's records
    QString testName;      // key of the panel's test sequences
    bool initialBooted;    // the booted flag at the start of a run
};

// Kinds of element of a barcode label.
enum teBarcodeField {
    eSerialNumber = 0,
    ePartNumber = 1,
    eRevision = 2,
    eDaughterTag = 3,
    eMainTag = 4,
    eWorkOrder = 5,
    eIgnored = 6
};

// Which board a check or a wear counter is about.
enum teBoardType { eDevice = 0, eDaughterCard = 1, eMainBoard = 2 };

extern const QMap<QString, tcBoardEntry> boardCatalogue;

extern const QVector<teBarcodeField> deviceBarcodeFormat;
extern const QVector<teBarcodeField> daughterCardBarcodeFormat;
extern const QVector<teBarcodeField> mainBoardBarcodeFormat;

extern const QRegularExpression partNumberRegex;
extern const QRegularExpression revisionRegex;
extern const QRegularExpression workOrderRegex;
extern const QRegularExpression scriptVersionRegex;
extern const QRegularExpression barcodeCharRegex;

// Message-box button (QMessageBox::StandardButton value) to its log label.
extern const QHash<int, QString> buttonLabels;
QString buttonLabel(int button);

extern const QString connectionLabel;
extern const QString consoleLabel;
extern const QString usb3Label;
// The reference image in the resources that a captured frame is compared
// with; runs record its SHA-256.
extern const QString referenceImagePath;

// The characters that end a line or a paragraph for a text document (a
// pane), a text file or a program that reads one: LF, VT, FF, CR, the
// information separators FS, GS and RS, NEL, the line and paragraph
// separators and a text document's frame marks (U+FDD0, U+FDD1). Text from
// outside (the board, the scanner, the operator's fields, a cancel reason)
// never brings one of these into the records as it is.
bool breaksLine(QChar c);

// One character in its visible form: \r, \n, \t, \xNN below U+0100,
// \uNNNN above.
QString visibleChar(QChar c);

// Text from outside, fit for one line of the status log, a dialog or a
// record: every control character (CR, LF, tab, escape ...) and every
// character that breaks a line is shown in its visible form, so such text
// can neither start a new line nor draw a box of its own. A backslash stays
// as it is; applying it twice changes nothing.
QString visibleText(const QString& text);

// The catalogue key of a part-number text: its leading "80-" and six digits,
// or an empty text when it does not start with them.
QString partNumberKey(const QString& text);
