#pragma once
#include <QString>
#include <qnamespace.h>

// The debug-mode password, as the host's settings store keeps it (a salted
// hash, TestFixture/debugPasswordHash). Debug mode and a supervisor's word
// on a refused run are given by the same password.
namespace tnDebugPassword {
// Whether `typed` is the password; a stored hash that is not usable admits
// nothing (and says so on the warning stream).
bool admits(const QString& typed);
// The window of a dialog that asks for it: a title and a close button only.
inline const Qt::WindowFlags cDialogFlags = Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                                          | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;
} // namespace tnDebugPassword
