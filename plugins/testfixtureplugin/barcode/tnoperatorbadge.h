#pragma once
#include <QString>

// An operator's badge: a label "OP:" followed by the operator's id, read by
// the same scanner as the boards' labels.
namespace tnOperatorBadge {
extern const char* const cPrefix;
constexpr int cMaxIdLength = 32;

// The scan is a badge (its id may still be bad).
bool isBadge(const QString& scan);
// 1 to 32 letters, digits, '-', '_' or '.'.
bool isValidId(const QString& id);
// The id a badge carries, as scanned.
QString idOf(const QString& scan);
// Whether a key's text that the label pattern leaves out belongs to the
// scan collected so far: the prefix's ':' and, once the scan is a badge,
// every printable character, so that none reaches the focused widget and
// a bad id is read whole and refused.
bool takesKeyText(const QString& collected, const QString& keyText);
} // namespace tnOperatorBadge
