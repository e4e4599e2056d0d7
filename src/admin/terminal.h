#pragma once
// A password for the administrator's commands: typed on the terminal without echo (twice,
// to catch a typing slip), or, for scripts, one line of standard input. Never an argument:
// the command line of a process is visible to every user of the machine.

#include <QString>
#include <optional>

namespace fsm::admin {

// nullopt with the reason in *error when there is no password to be had.
std::optional<QString> readPassword(bool fromStdin, QString *error);

} // namespace fsm::admin
