#pragma once
#include "viewer_global.h"
#include <QString>
#include <functional>

// The host's operator messages. They show a modal message box, unless a
// message hook is installed (tests and tools observe and answer them there).
namespace tnSystem {

enum teMessageKind { eCritical, eWarning };

using tMessageHook = std::function<int(teMessageKind kind, const QString& text)>;

VIEWER_EXPORT int critical(const QString& text);
VIEWER_EXPORT int warning(const QString& text);

// Installs a hook that replaces the message boxes; an empty hook restores them.
VIEWER_EXPORT void setMessageHook(tMessageHook hook);

} // namespace tnSystem
