#pragma once
// The error and abort model: MensErro shows an error and, in abort mode, throws EAbort,
// which ends the running event silently. Every handler a widget, timer or dataset calls
// runs inside runEvent, so no exception ever crosses the Qt event loop.

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <stdexcept>

namespace fsm {

// Ends the running event silently (the message, if any, has already been shown).
class EAbort : public std::exception {
public:
    const char *what() const noexcept override { return "EAbort"; }
};

// An error with a user-facing (Portuguese) text, shown by the guard's default display.
class UserError : public std::runtime_error {
public:
    explicit UserError(const QString &text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

[[noreturn]] void Abort();
// Shows text as an error; with abort it then throws EAbort.
void MensErro(const QString &text, bool abort = true);
void ShowDetailError(const QString &summary, const QString &detail);
// The envelope's data, or shows the server's error and throws EAbort.
QJsonValue CheckResultServ(const QJsonValue &envelope, bool showError = true, int helpContext = 0);

// Runs fn; EAbort is swallowed, any other exception is shown with the default error
// display. Answers false when fn did not complete.
bool runEvent(const std::function<void()> &fn) noexcept;

// connect() through the guard: the slot runs inside runEvent.
template <typename Sender, typename Signal, typename Receiver, typename Slot>
QMetaObject::Connection connectEvent(Sender *sender, Signal signal, Receiver *receiver, Slot slot)
{
    return QObject::connect(sender, signal, receiver, [receiver, slot](auto &&...args) {
        runEvent([&] {
            if constexpr (std::is_member_function_pointer_v<Slot>)
                (receiver->*slot)(args...);
            else
                slot(args...);
        });
    });
}

// The text of an exception for the default error display.
QString exceptionText(const std::exception_ptr &e);

} // namespace fsm
