#pragma once
// The server's settings file as fsm-admin reads it: lines "name = value" with the server's
// long option names, "#" starting a comment. fsm-admin takes only the database from it, so
// it works on the database the server on this machine uses.

#include <QString>

namespace fsm::admin {

inline constexpr const char *kServerSettingsFile = "/etc/fsm/fsm-server.conf";

// The value of one setting ("" when the file does not set it); false with the reason in
// *error when the file cannot be read.
bool readServerSetting(const QString &file, const QString &name, QString *value, QString *error);

} // namespace fsm::admin
