/*
 * Plays the scenario's script entries through the output queue, keeping a stack of frames so that
 * yes/no branches run as nested entry lists. A printed line is queued with an action after it, so
 * the runner resumes only once that text has left the queue; delays use delayTimer, and lines
 * typed by the fixture wait in typeahead until a RESPOND or NOTIFY line reads them. stop() bumps
 * generation so that queued actions of an earlier run do nothing, and end() stops and then emits
 * finished().
 */
#include "tcscriptrunner.h"
#include "tcoutputqueue.h"

namespace {
const QString cVersionLine = "Test script version: %1";
const QString cYes = "Yes";
} // namespace

tcScriptRunner::tcScriptRunner(const tcBoardScenario& scenario, tcOutputQueue* output, QObject* parent)
    : QObject(parent), scenario(scenario), output(output)
{
    delayTimer.setSingleShot(true);
    connect(&delayTimer, &QTimer::timeout, this, &tcScriptRunner::step);
}

void tcScriptRunner::start()
{
    stop();
    running = true;
    // A fresh stack with the top-level script as its only frame; branches are pushed on top later.
    frames = {{&scenario.script, 0}};
    if (!scenario.scriptVersion.isEmpty())
        output->line(cVersionLine.arg(scenario.scriptVersion), scenario.lineDelayMs);
    const int gen = generation;
    // The first entry runs only after the version line has gone out, and not at all if stop() ran
    // meanwhile.
    output->action([this, gen] {
        if (gen == generation)
            step();
    });
}

void tcScriptRunner::stop()
{
    ++generation;
    running = false;
    waiting = eNoWait;
    question = nullptr;
    frames.clear();
    typeahead.clear();
    delayTimer.stop();
}

void tcScriptRunner::answer(const QString& line)
{
    if (!running)
        return;
    // Kept even when nothing waits, so an answer typed before its question is read later.
    typeahead << line;
    if (waiting != eNoWait)
        takeTypeahead();
}

// Runs entries until one has to wait: for its line to go out, a delay, an
// answer, or forever.
void tcScriptRunner::step()
{
    while (running && !frames.isEmpty()) {
        tcFrame& top = frames.last();
        // A used-up frame is popped, so after a branch the enclosing list goes on where it
        // stopped.
        if (top.next >= top.entries->size()) {
            frames.removeLast();
            continue;
        }
        const tcScriptEntry& entry = (*top.entries)[top.next++];
        if (!runEntry(entry))
            return;
    }
    if (running)
        end();
}

// Returns true when the script goes straight on with the next entry.
bool tcScriptRunner::runEntry(const tcScriptEntry& entry)
{
    switch (entry.kind) {
    case tcScriptEntry::ePrint: {
        output->line(entry.text, scenario.lineDelayMs);
        const int gen = generation;
        const tcScriptEntry* e = &entry;
        output->action([this, gen, e] {
            if (gen == generation)
                afterLine(e);
        });
        return false;
    }
    case tcScriptEntry::eDelay:
        delayTimer.start(entry.delayMs);
        return false;
    case tcScriptEntry::eProgress: {
        // The line goes on: whatever the script prints next joins it.
        output->text(QString(entry.dots, QLatin1Char('.')));
        const int gen = generation;
        output->action([this, gen] {
            if (gen == generation)
                step();
        });
        return false;
    }
    case tcScriptEntry::eHang:
        // Stuck: prints and reads nothing more; only the interrupt ends it.
        frames.clear();
        return false;
    case tcScriptEntry::eDie:
        emit consoleDied();
        return false;
    case tcScriptEntry::eVanish:
        emit consoleVanished();
        return false;
    case tcScriptEntry::eReboot:
        emit rebooted();
        return false;
    }
    return true;
}

void tcScriptRunner::afterLine(const tcScriptEntry* entry)
{
    if (entry->isFinish()) {
        end();
    } else if (entry->isRespond()) {
        waiting = eWaitAnswer;
        question = entry;
        takeTypeahead();
    } else if (entry->isNotify()) {
        waiting = eWaitAck;
        takeTypeahead();
    } else {
        step();
    }
}

// Lines typed ahead are read in order, as from the script's standard input.
void tcScriptRunner::takeTypeahead()
{
    if (typeahead.isEmpty())
        return;
    const QString line = typeahead.takeFirst();
    // A NOTIFY takes any line as its acknowledgement and goes on without branching.
    const teWait was = waiting;
    waiting = eNoWait;
    if (was == eWaitAnswer) {
        const tcScriptEntry* q = question;
        question = nullptr;
        // Only "Yes" after trimming takes onYes; "yes", "Y" or an empty line all take onNo.
        frames.append({line.trimmed() == cYes ? &q->onYes : &q->onNo, 0});
    }
    step();
}

void tcScriptRunner::end()
{
    stop();
    emit finished();
}
