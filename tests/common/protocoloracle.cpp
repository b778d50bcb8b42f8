/*
 * Predicts what the host should do with one line received from a test script: whether it is
 * queued, what it logs, which dialog it shows and what it writes back, and which failures or
 * warnings it raises. outcome decodes the line, cuts it at ':' into fields and looks up field 1 in
 * a table of tag rules; each rule fixes the line's kind and flags and names a handler that fills
 * the outcome from the payload. FINISH lines go on through a table of verdict words. Text shown to
 * the operator passes through visible, which escapes control and line-breaking characters so each
 * entry stays on one line.
 */
#include "protocoloracle.h"
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <iterator>

namespace tnProtocolOracle {
namespace {
// A line is queued when this text appears anywhere in it, not only at its start.
const QString cTagPattern = QStringLiteral("TESTFIXTURE");
const QChar cSeparator = QLatin1Char(':');
const QString cDialogTitle = QStringLiteral("Test Script");
const QString cBullet = QStringLiteral("* ");
const QString cNewLine = QStringLiteral("\n");
const QString cPassLine = QStringLiteral("----> Pass\n");
const QString cFailLine = QStringLiteral("----> Fail\n");
const QString cYesLabel = QStringLiteral("Yes");
const QString cNoLabel = QStringLiteral("No");
const QString cOkLabel = QStringLiteral("Ok");
const QByteArray cWireEnd = QByteArrayLiteral("\n");
const QString cMissingFailReason = QStringLiteral("ARM test script missing a failure reason.");

// Field 0 is whatever precedes the first separator and is never read.
enum { cTagField = 1, cPayloadField = 2, cReasonField = 3 };

// Unicode White_Space.
const uint cWhiteSpace[] = {0x09,   0x0a,   0x0b,   0x0c,   0x0d,   0x20,   0x85,   0xa0,   0x1680, 0x2000,
                            0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200a,
                            0x2028, 0x2029, 0x202f, 0x205f, 0x3000};
// Escaped besides the control characters: they break a line in a document.
const uint cEscapedToo[] = {0x2028, 0x2029, 0xfdd0, 0xfdd1};

struct tcShortEscape
{
    uint code;
    const char* text;
};
// Only these three characters get short escapes; every other escaped code takes its hex form.
const tcShortEscape cShortEscapes[] = {{'\r', "\\r"}, {'\n', "\\n"}, {'\t', "\\t"}};

template <typename T, size_t N>
bool listed(const T (&table)[N], uint code)
{
    return std::find(std::begin(table), std::end(table), code) != std::end(table);
}

bool isControl(uint code)
{
    // C0 controls, DEL and the C1 controls.
    return code <= 0x1f || (code >= 0x7f && code <= 0x9f);
}

QString escaped(uint code)
{
    for (const tcShortEscape& escape : cShortEscapes) {
        if (escape.code == code)
            return QString::fromLatin1(escape.text);
    }
    return code < 0x100 ? QString::asprintf("\\x%02x", code) : QString::asprintf("\\u%04x", code);
}

// One code point as text. (QString::fromUcs4 would take a leading U+FEFF
// for a byte order mark and drop it.)
QString character(uint code)
{
    if (QChar::requiresSurrogates(code))
        return QString(QChar(QChar::highSurrogate(code))) + QChar(QChar::lowSurrogate(code));
    return QString(QChar(code));
}

bool isWhiteSpace(QChar c)
{
    // Only the code units listed in cWhiteSpace count as white space.
    return listed(cWhiteSpace, c.unicode());
}

QString trimmed(const QString& text)
{
    int first = 0;
    int end = text.size();
    while (first < end && isWhiteSpace(text.at(first)))
        ++first;
    // The second loop stops at first, so a text made only of white space gives an empty string.
    while (end > first && isWhiteSpace(text.at(end - 1)))
        --end;
    return text.mid(first, end - first);
}

QString withoutLineEnd(QString text)
{
    // Strips any run of trailing CR and LF, e.g. "A\r\n\n" becomes "A"; other trailing white space
    // stays until trimmed.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

QStringList fieldsOf(const QString& text)
{
    // Starting with one empty field makes the count always separators + 1: "X:NOTIFY:Hi" gives X,
    // NOTIFY and Hi, and "X:" gives X and an empty field.
    QStringList fields{QString()};
    for (const QChar c : text) {
        if (c == cSeparator)
            fields << QString();
        else
            fields.last() += c;
    }
    return fields;
}

// Fields `first` onward, joined again at the separators they were cut at.
QString joinedFrom(const QStringList& fields, int first)
{
    QString text;
    for (int i = first; i < fields.size(); ++i)
        text += (i > first ? QString(cSeparator) : QString()) + fields.at(i);
    return trimmed(text);
}

// The status log is the pane's text, which shows a no-break space as a
// plain space, as a text document does.
QString bulletLine(const QString& text)
{
    return cBullet + QString(text).replace(QChar(0xa0), QLatin1Char(' ')) + cNewLine;
}

// A failure the script reports: the error (fatal or not) and its two lines.
void reportFailure(tcLineOutcome& out, const QString& word, const QString& reason, bool fatal)
{
    // The log line shows "word:" and the reason in visible form, followed by the fail line.
    const QString text = visible(reason);
    out.failures << tcFailure{visible(trimmed(text)), fatal};
    out.statusLog += bulletLine(word + cSeparator + text) + cFailLine;
}

void showDialog(tcLineOutcome& out, teDialogKind kind, const QString& text, const QString& label,
                const QByteArray& answer)
{
    out.dialog = kind;
    out.dialogTitle = cDialogTitle;
    out.dialogText = visible(text);
    out.statusLog += bulletLine(out.dialogText + " [" + label + "]");
    // Every dialog writes its answer followed by a newline; a notice writes the bare newline.
    out.written += answer + cWireEnd;
}

// ---- what each tag does with a line that has its payload ----

void ask(const QStringList& fields, bool yes, tcLineOutcome& out)
{
    // operatorSaysYes picks both the label shown in the log and the bytes written back.
    showDialog(out, eQuestion, joinedFrom(fields, cPayloadField), yes ? cYesLabel : cNoLabel,
               yes ? cYesLabel.toUtf8() : cNoLabel.toUtf8());
}

void notify(const QStringList& fields, bool, tcLineOutcome& out)
{
    showDialog(out, eNotice, joinedFrom(fields, cPayloadField), cOkLabel, QByteArray());
}

void partialFail(const QStringList& fields, bool, tcLineOutcome& out)
{
    reportFailure(out, fields.at(cTagField), joinedFrom(fields, cPayloadField), false);
}

// One accepted verdict word and what it does to the outcome.
struct tcVerdictRule
{
    const char* word;
    bool passLine;
    bool fails;
    bool reasonIsFatalFailure;
};
const tcVerdictRule cVerdictRules[] = {
    {"SUCCESS", true, false, false},
    {"FAIL", false, true, true},
};

// Any other verdict, or none, fails the board with the word quoted: in its
// visible form, with the characters that take no room shown as well.
void unreadableVerdict(const QString& verdict, tcLineOutcome& out)
{
    QString quoted;
    // Characters of category Cf, which take no room, are escaped on top of what visible already
    // escapes.
    for (const uint code : visible(verdict).toUcs4())
        quoted += QChar::category(code) == QChar::Other_Format ? escaped(code) : character(code);
    const QString text = "ERR0-11 The test script's verdict could not be read: '" + quoted + "'";
    // An unreadable verdict always fails the board, recorded as a non-fatal failure.
    out.setsFailure = true;
    out.failures << tcFailure{text, false};
    out.statusLog += bulletLine(text) + cFailLine;
}

void finish(const QStringList& fields, bool, tcLineOutcome& out)
{
    // Only field 2 is the verdict, so in "X:FINISH:FAIL:reason" the reason is field 3; after
    // trimming, the word must match exactly, case included.
    const QString verdict = trimmed(fields.at(cPayloadField));
    bool read = false;
    for (const tcVerdictRule& rule : cVerdictRules) {
        if (verdict != QLatin1String(rule.word))
            continue;
        read = true;
        if (rule.passLine)
            out.statusLog += cPassLine;
        out.setsFailure = out.setsFailure || rule.fails;
        if (rule.reasonIsFatalFailure) {
            // A FAIL with no field 3 still fails the board but only warns about the missing
            // reason.
            if (fields.size() > cReasonField)
                reportFailure(out, verdict, joinedFrom(fields, cReasonField), true);
            else
                out.warning = cMissingFailReason;
        }
    }
    if (!read)
        unreadableVerdict(verdict, out);
}

using tHandler = void (*)(const QStringList& fields, bool yes, tcLineOutcome& out);
struct tcTagRule
{
    const char* tag;
    teLineKind kind;
    // Whether the line has its payload or not:
    bool endsListening;
    bool fails;
    const char* missingWarning;
    tHandler handler;
};
// Tags are compared exactly with field 1; FINISH alone ends listening, and PARTIALFAIL alone fails
// by its tag.
const tcTagRule cTagRules[] = {
    {"RESPOND", eRespond, false, false, "ARM test script missing a question.", ask},
    {"NOTIFY", eNotify, false, false, "ARM test script missing a prompt.", notify},
    {"PARTIALFAIL", ePartialFail, false, true, "ARM test script missing a partial fail reason.", partialFail},
    {"FINISH", eFinish, true, false, "ARM test script missing a summary result.", finish},
};

const tcTagRule* ruleFor(const QStringList& fields)
{
    // A line without any separator has no tag field.
    if (fields.size() <= cTagField)
        return nullptr;
    for (const tcTagRule& rule : cTagRules) {
        if (fields.at(cTagField) == QLatin1String(rule.tag))
            return &rule;
    }
    return nullptr;
}
} // namespace

QString visible(const QString& text)
{
    QString shown;
    // toUcs4 walks whole code points, so a surrogate pair is copied or escaped as one character.
    for (const uint code : text.toUcs4()) {
        if (isControl(code) || listed(cEscapedToo, code))
            shown += escaped(code);
        else
            shown += character(code);
    }
    return shown;
}

tcLineOutcome outcome(const QByteArray& line, bool operatorSaysYes)
{
    tcLineOutcome out;
    QByteArray bytes = line;
    // NUL bytes are removed before decoding, so they never reach the fields or the log.
    bytes.replace(QByteArray(1, '\0'), QByteArray());
    const QString text = QString::fromUtf8(bytes);
    out.queued = text.contains(cTagPattern);
    // A line without the tag pattern yields a default outcome with only queued set, to false.
    if (!out.queued)
        return out;

    const QString body = withoutLineEnd(text);
    const QStringList fields = fieldsOf(body);
    const tcTagRule* rule = ruleFor(fields);
    if (!rule) {
        // With at least one separator the tag is unknown (eOtherTag), with none there is no tag
        // (eNoTag); either way the trimmed line is logged in visible form.
        out.kind = fields.size() > cTagField ? eOtherTag : eNoTag;
        out.statusLog = bulletLine(visible(trimmed(body)));
        return out;
    }
    out.kind = rule->kind;
    out.finalReport = rule->endsListening;
    out.setsFailure = rule->fails;
    // The payload exists once there are three fields, even if it is empty: "X:FINISH:" runs the
    // handler, which then finds an empty verdict unreadable.
    if (fields.size() > cPayloadField)
        rule->handler(fields, operatorSaysYes, out);
    else
        out.warning = QString::fromLatin1(rule->missingWarning);
    // A FINISH line with no payload field gets both the missing-summary warning and the
    // unreadable-verdict failure.
    if (rule->kind == eFinish && fields.size() <= cPayloadField)
        unreadableVerdict(QString(), out);
    return out;
}

} // namespace tnProtocolOracle
