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
#include <tuple>
#include <type_traits>
#include <utility>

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

namespace detail {

// Calls the slot with the longest leading part of the signal's arguments it accepts, as
// QObject::connect does (a handler without arguments on clicked(bool), no QPrivateSignal).
template <typename Slot, typename Receiver, typename Tuple, typename Seq>
struct SlotTakes;
template <typename Slot, typename Receiver, typename Tuple, std::size_t... I>
struct SlotTakes<Slot, Receiver, Tuple, std::index_sequence<I...>> {
    static constexpr bool value = std::is_member_function_pointer_v<Slot>
        ? std::is_invocable_v<Slot &, Receiver *, std::tuple_element_t<I, Tuple>...>
        : std::is_invocable_v<Slot &, std::tuple_element_t<I, Tuple>...>;
};

template <std::size_t N, typename Slot, typename Receiver, typename Tuple>
void invokeSlot(Slot &slot, Receiver *receiver, Tuple &args)
{
    if constexpr (SlotTakes<Slot, Receiver, Tuple, std::make_index_sequence<N>>::value) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            if constexpr (std::is_member_function_pointer_v<Slot>)
                std::invoke(slot, receiver, std::get<I>(args)...);
            else
                std::invoke(slot, std::get<I>(args)...);
        }(std::make_index_sequence<N>());
    } else {
        static_assert(N > 0, "connectEvent: the slot does not accept the signal's arguments");
        if constexpr (N > 0)
            invokeSlot<N - 1>(slot, receiver, args);
    }
}

} // namespace detail

// connect() through the guard: the slot runs inside runEvent. The slot may take fewer
// arguments than the signal gives (the leading ones), as with QObject::connect.
template <typename Sender, typename Signal, typename Receiver, typename Slot>
QMetaObject::Connection connectEvent(Sender *sender, Signal signal, Receiver *receiver, Slot slot)
{
    return QObject::connect(sender, signal, receiver, [receiver, slot](auto &&...args) mutable {
        runEvent([&] {
            auto tuple = std::forward_as_tuple(args...);
            detail::invokeSlot<sizeof...(args)>(slot, receiver, tuple);
        });
    });
}

// The text of an exception for the default error display.
QString exceptionText(const std::exception_ptr &e);

} // namespace fsm
