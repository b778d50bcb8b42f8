#pragma once
#include <QString>

// The debug-mode password, as the host's settings store keeps it (a salted
// hash, TestFixture/debugPasswordHash). Debug mode and a supervisor's word
// on a refused run are given by the same password.
namespace tnDebugPassword {
// Whether `typed` is the password; a stored hash that is not usable admits
// nothing (and says so on the warning stream).
bool admits(const QString& typed);
} // namespace tnDebugPassword
