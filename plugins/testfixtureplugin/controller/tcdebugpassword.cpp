#include "tcdebugpassword.h"
#include "settingskeys.h"
#include "tcpasswordhash.h"
#include "tcsettings.h"
#include <QDebug>

namespace {
// The password is kept in the host's store as a salted PBKDF2-SHA256 hash,
// "pbkdf2-sha256$<iterations>$<salt, base 64>$<hash, base 64>", so that a site
// can change it and nobody can read it from the store or the program.
const char* const cDefaultPasswordHash =
    "pbkdf2-sha256$100000$KRfi/PVr6WufGJK+kbXI7Q==$0uv66W14MQ2kyL2FGW9Jl2o11RPRWwTuxOlnYlm+xVw=";
} // namespace

bool tnDebugPassword::admits(const QString& typed)
{
    using namespace tnSettingsKeys;
    QSharedPointer<tcSettings> store = tcSettings::getSettings();
    store->beginGroup(cGroup);
    const QString stored = store->value(cPasswordHashKey, cDefaultPasswordHash).toString();
    store->endGroup();

    if (!tcPasswordHash::isUsable(stored)) {
        qWarning() << "The stored debug mode password hash is not usable; debug mode stays locked.";
        return false;
    }
    QByteArray typedBytes = typed.toUtf8();
    const bool admitted = tcPasswordHash::admits(stored, typedBytes);
    typedBytes.fill('\0');
    return admitted;
}
