#pragma once
// What every fuzz target shares: one headless application, a scratch
// settings store, and an operator who answers every modal dialog at once.
#include <QMessageBox>
#include <QString>
#include <memory>

class tcTestFixtureControlWidget;

namespace fuzz {

// Creates the application (offscreen), a scratch folder with the settings
// store in it, silences Qt's message streams and installs the host message
// hook and the dialog answerer. Call once, from LLVMFuzzerInitialize.
void initialise();

// The scratch folder of this fuzzing process.
QString scratchPath(const QString& name);
QString settingsFile();

// A fresh panel on the scratch store.
std::unique_ptr<tcTestFixtureControlWidget> newPanel();

// Which button the operator presses in the next dialogs: the seed picks the
// first, then they rotate, so that Cancel is never pressed for ever.
void setAnswerSeed(unsigned seed);
// Buttons the operator always presses when a dialog has one of them (a
// healthy run's operator answers Yes and OK); none goes back to rotating.
void setPreferredAnswers(QMessageBox::StandardButtons buttons);

// Host messages (tnSystem warnings and critical errors) seen so far.
int systemMessageCount();

// Ends the process with a report that libFuzzer records as a crash.
[[noreturn]] void fail(const char* what);

} // namespace fuzz
