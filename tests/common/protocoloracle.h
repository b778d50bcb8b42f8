#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

// A reference reader of the board test script's tagged-line protocol,
// written from the protocol's rules alone and sharing no code with the
// fixture: given one console line as the serial link cuts it (with its line
// feed) and the operator's answer to a question, it says what the fixture
// must do with that line. Suites and fuzz targets compare the real listener
// with it line by line.
namespace tnProtocolOracle {

enum teLineKind {
    eNotQueued, // the tag pattern is not in the line
    eRespond,
    eNotify,
    ePartialFail,
    eFinish,
    eOtherTag, // a tag of the script's own (any field 1 not listed above)
    eNoTag, // a queued line without a ":"
};

enum teDialogKind {
    eNoDialog,
    eQuestion, // Yes / No / Cancel
    eNotice, // Ok / Cancel
};

struct tcFailure
{
    QString text;
    bool fatal = false;
    bool operator==(const tcFailure& other) const { return text == other.text && fatal == other.fatal; }
};

struct tcLineOutcome
{
    bool queued = false;
    teLineKind kind = eNotQueued;
    // The script's final report: listening ends after this batch.
    bool finalReport = false;
    // The listener's failure flag is set: its run ends in eFail.
    bool setsFailure = false;
    QList<tcFailure> failures;
    teDialogKind dialog = eNoDialog;
    QString dialogTitle;
    QString dialogText;
    // The Qt warning of a line that lacks a field, empty otherwise.
    QString warning;
    // The bytes the fixture writes to the board for this line.
    QByteArray written;
    // The text this line adds to the status log.
    QString statusLog;
};

// `operatorSaysYes`: the operator's button in the question a RESPOND line
// asks (Yes when true, No otherwise); notices are acknowledged with Ok.
tcLineOutcome outcome(const QByteArray& line, bool operatorSaysYes = true);

// The visible form of a text, as the rules state it (for messages of tests
// and for expectations written by hand).
QString visible(const QString& text);

} // namespace tnProtocolOracle
