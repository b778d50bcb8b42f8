/*
 * Reads the simulated board's scenario text: a settings part of "key value" lines, then, after a
 * line holding just "script", the script's print lines and @ directives, with indented yes:/no:
 * lines attached to the RESPOND line above them. parseBoardScenario fills a fresh tcBoardScenario
 * and copies it to the caller only when every line passes, so a fault leaves the caller's scenario
 * as it was. loadBoardScenario turns a name in the scenario folder into a file path and feeds that
 * file's text to the parser. The TESTFIXTURE: tag checks decide which print lines count as
 * RESPOND, NOTIFY or FINISH.
 */
#include "tcboardscenario.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <functional>

namespace {
const QString cTag = "TESTFIXTURE:";
const QString cScriptKey = "script";
const QString cYesPrefix = "yes:";
const QString cNoPrefix = "no:";
const QString cDirectiveMark = "@";
const QString cScenarioSuffix = ".scn";
const QString cInstalledScenarios = "/../share/testfixture/scenarios";
// Ten minutes: the upper bound of every time setting and of @delay.
const int cMaxMs = 600000;
// A progress bar of dots on one line: megabytes at most.
const int cMaxProgressDots = 16 * 1024 * 1024;
// Upper bound of the chunk and garbage byte counts.
const int cMaxBytes = 1000000;
// A hostname is one label of 1 to 63 letters, digits or hyphens that does not start with a hyphen,
// e.g. "usb3board".
const QRegularExpression cHostnamePattern("^[A-Za-z0-9][A-Za-z0-9-]{0,62}$");
// This pattern also matches an empty text. parseSeed rejects empty text through toUInt, and the
// version setting rejects it through its own isEmpty check.
const QRegularExpression cDigitsPattern("^[0-9]*$");
const QRegularExpression cCommandPattern("^[A-Za-z0-9_./-]+$");

bool isTagged(const QString& text, const QString& tag)
{
    // The tag may sit anywhere in the line, so "echo TESTFIXTURE:RESPOND: x" counts as a RESPOND
    // line.
    return text.contains(cTag + tag);
}

QString fail(int lineNo, const QString& what)
{
    return QString("line %1: %2").arg(lineNo).arg(what);
}

bool parseNumber(const QString& value, int max, int* out)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    // Accepts 0 to max inclusive. A negative, too large or non-numeric value leaves *out
    // unchanged.
    if (!ok || n < 0 || n > max)
        return false;
    *out = n;
    return true;
}

bool parseSeed(const QString& value, std::optional<quint32>* out)
{
    if (value == "off") {
        out->reset();
        return true;
    }
    bool ok = false;
    const quint32 seed = value.toUInt(&ok);
    // The digit check admits only plain digits, and toUInt's own check rejects values above
    // 4294967295.
    if (!ok || !cDigitsPattern.match(value).hasMatch())
        return false;
    *out = seed;
    return true;
}

bool parseChoice(const QString& value, const QString& yes, const QString& no, bool* out)
{
    // Only the two exact words are valid, and *out becomes true for the first one.
    if (value != yes && value != no)
        return false;
    *out = value == yes;
    return true;
}

// One "key value" line of the settings part.
bool parseSetting(const QString& key, const QString& value, tcBoardScenario* s, QString* why)
{
    using tSetter = std::function<bool(const QString&)>;
    // The hostname, reset-on and version setters store the value before checking it. A rejected
    // line makes parseBoardScenario drop the whole scenario, so the stored value is never used.
    const QList<QPair<QString, tSetter>> setters = {
        {"hostname", [&](const QString& v) { s->hostname = v; return cHostnamePattern.match(v).hasMatch(); }},
        {"boot-time", [&](const QString& v) { return parseNumber(v, cMaxMs, &s->bootTimeMs); }},
        {"line-ending", [&](const QString& v) { return parseChoice(v, "crlf", "lf", &s->crlf); }},
        {"chunk", [&](const QString& v) { return parseNumber(v, cMaxBytes, &s->chunkSize); }},
        {"chunk-delay", [&](const QString& v) { return parseNumber(v, cMaxMs, &s->chunkDelayMs); }},
        {"line-delay", [&](const QString& v) { return parseNumber(v, cMaxMs, &s->lineDelayMs); }},
        {"garbage", [&](const QString& v) { return parseNumber(v, cMaxBytes, &s->garbageBytes); }},
        {"packets", [&](const QString& v) { return parseSeed(v, &s->packetSeed); }},
        {"boot", [&](const QString& v) { return parseChoice(v, "normal", "never", &s->bootsUp); }},
        {"halt", [&](const QString& v) { return parseChoice(v, "normal", "never", &s->halts); }},
        {"reset-on", [&](const QString& v) { s->resetOnCommand = v; return cCommandPattern.match(v).hasMatch(); }},
        {"version", [&](const QString& v) { s->scriptVersion = v == "none" ? QString() : v;
                                            return v == "none" || (!v.isEmpty() && cDigitsPattern.match(v).hasMatch()); }},
    };
    // A key given twice keeps its last value, because each line runs its setter again.
    for (const auto& setter : setters) {
        if (setter.first == key) {
            if (!setter.second(value))
                *why = QString("bad value for %1: '%2'").arg(key, value);
            // parseBoardScenario passes a fresh, empty why, so the result is true exactly when the
            // setter accepted the value.
            return why->isEmpty();
        }
    }
    *why = QString("unknown setting '%1'").arg(key);
    return false;
}

// A script line without its indent. Blanks after the text are the
// script's own, as a real script may print them.
QString withoutIndent(const QString& line)
{
    int start = 0;
    // isSpace covers tabs as well as spaces.
    while (start < line.size() && line.at(start).isSpace())
        ++start;
    return line.mid(start);
}

// One script line, without its indent: a directive ("@delay 500") or a
// line to print.
bool parseEntry(const QString& text, tcScriptEntry* entry, QString* why)
{
    if (!text.startsWith(cDirectiveMark)) {
        entry->kind = tcScriptEntry::ePrint;
        entry->text = text;
        return true;
    }
    // A directive is trimmed, unlike a print line, and its words are split on spaces only. For
    // example, "@delay\t500" stays one word and is reported as unknown.
    const QString directive = text.trimmed();
    const QStringList words = directive.mid(1).split(' ', Qt::SkipEmptyParts);
    const QString name = words.value(0);
    // For example, "@delay 500" gives an eDelay of 500 ms. "@delay", "@delay 1 2" or "@delay
    // 700000" falls through and is reported as an unknown directive.
    if (name == "delay" && words.size() == 2 && parseNumber(words[1], cMaxMs, &entry->delayMs)) {
        entry->kind = tcScriptEntry::eDelay;
        return true;
    }
    if (name == "progress" && words.size() == 2 && parseNumber(words[1], cMaxProgressDots, &entry->dots)) {
        entry->kind = tcScriptEntry::eProgress;
        return true;
    }
    // These directives take no argument, so "@hang now" is reported as unknown.
    const QList<QPair<QString, tcScriptEntry::teKind>> simple = {
        {"hang", tcScriptEntry::eHang}, {"die", tcScriptEntry::eDie}, {"vanish", tcScriptEntry::eVanish},
        {"reboot", tcScriptEntry::eReboot}};
    for (const auto& s : simple) {
        if (name == s.first && words.size() == 1) {
            entry->kind = s.second;
            return true;
        }
    }
    *why = QString("unknown directive '%1'").arg(directive);
    return false;
}

// A "yes:" or "no:" line, without its indent: a branch entry of the RESPOND
// line before it.
bool parseBranch(const QString& text, std::vector<tcScriptEntry>* script, QString* why)
{
    const bool yes = text.startsWith(cYesPrefix);
    // The text after the prefix loses its own indent, so "yes:   @delay 10" becomes "@delay 10". A
    // text without "yes:" is taken to start with "no:", which is true for every caller.
    const QString rest = withoutIndent(text.mid(yes ? cYesPrefix.size() : cNoPrefix.size()));
    // Branches attach to the last top-level entry, so several yes:/no: lines after one RESPOND
    // line all go to it, in order, and a branch never receives branches of its own.
    if (script->empty() || !script->back().isRespond()) {
        *why = "a yes:/no: branch must follow a RESPOND line";
        return false;
    }
    tcScriptEntry entry;
    if (!parseEntry(rest, &entry, why))
        return false;
    (yes ? script->back().onYes : script->back().onNo).push_back(entry);
    return true;
}
} // namespace

bool applyPacketSeed(const QString& value, tcBoardScenario* out)
{
    return parseSeed(value, &out->packetSeed);
}

bool tcScriptEntry::isRespond() const { return kind == ePrint && isTagged(text, "RESPOND:"); }
bool tcScriptEntry::isNotify() const { return kind == ePrint && isTagged(text, "NOTIFY:"); }
// The script ends after its FINISH line, whatever blanks the line ends in.
bool tcScriptEntry::isFinish() const
{
    // Matches "FINISH:" anywhere, or a line that ends in TESTFIXTURE:FINISH with nothing after it
    // except blanks, e.g. "echo TESTFIXTURE:FINISH  ".
    return kind == ePrint && (isTagged(text, "FINISH:") || text.trimmed().endsWith(cTag + "FINISH"));
}

bool parseBoardScenario(const QString& text, tcBoardScenario* out, QString* error)
{
    tcBoardScenario scenario;
    bool inScript = false;
    // Splits on LF only; a CR before it is chopped off below, so CRLF text parses like LF text.
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        // Blank lines and # lines are skipped in both parts, so the script can print neither an
        // empty line nor one whose first non-blank character is #.
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        QString why;
        // Only the first "script" line switches to the script part; after that, the same word is
        // an ordinary print line.
        if (!inScript && trimmed == cScriptKey) {
            inScript = true;
        } else if (!inScript) {
            // The key ends at the first blank, and the rest is trimmed into the value. A key alone
            // gives an empty value, which most setters reject.
            const int space = trimmed.indexOf(QRegularExpression("\\s"));
            const QString key = trimmed.left(space < 0 ? trimmed.size() : space);
            const QString value = space < 0 ? QString() : trimmed.mid(space).trimmed();
            parseSetting(key, value, &scenario, &why);
        } else if (line.front().isSpace() && (trimmed.startsWith(cYesPrefix) || trimmed.startsWith(cNoPrefix))) {
            parseBranch(withoutIndent(line), &scenario.script, &why);
        } else {
            tcScriptEntry entry;
            if (parseEntry(withoutIndent(line), &entry, &why))
                scenario.script.push_back(entry);
        }
        // why holds the fault from whichever helper ran. Line numbers count from 1 and include
        // skipped lines.
        if (!why.isEmpty()) {
            *error = fail(i + 1, why);
            return false;
        }
    }
    *out = scenario;
    return true;
}

bool loadBoardScenario(const QString& nameOrPath, const QString& scenarioDir, tcBoardScenario* out,
                       QString* error)
{
    QString path = nameOrPath;
    // An existing file path wins over a name. Otherwise the name is looked up in the folder, with
    // .scn added when it is missing, e.g. "faults/long-script" becomes
    // <dir>/faults/long-script.scn.
    if (!QFileInfo(path).isFile()) {
        const QString named = scenarioDir + '/' + nameOrPath
                              + (nameOrPath.endsWith(cScenarioSuffix) ? "" : cScenarioSuffix);
        if (!QFileInfo(named).isFile()) {
            *error = QString("no scenario file or name '%1' (%2); the scenarios are: %3")
                         .arg(nameOrPath, named, boardScenarioNames(scenarioDir).join(", "));
            return false;
        }
        path = named;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QString("cannot read scenario '%1': %2").arg(path, file.errorString());
        return false;
    }
    QString why;
    // The file's bytes are read as UTF-8.
    if (!parseBoardScenario(QString::fromUtf8(file.readAll()), out, &why)) {
        *error = path + ": " + why;
        return false;
    }
    return true;
}

QStringList boardScenarioNames(const QString& scenarioDir)
{
    const QDir dir(scenarioDir);
    QStringList names;
    // Subfolders are searched too. Each name is a path relative to the folder, without its suffix,
    // and loadBoardScenario accepts that form.
    QDirIterator it(scenarioDir, {"*" + cScenarioSuffix}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = dir.relativeFilePath(it.next());
        names << relative.left(relative.size() - cScenarioSuffix.size());
    }
    names.sort();
    return names;
}

QString installedScenarioDir(const QString& applicationDir)
{
    // cleanPath folds the "..": "/opt/x/bin" becomes "/opt/x/share/testfixture/scenarios".
    return QDir::cleanPath(applicationDir + cInstalledScenarios);
}
