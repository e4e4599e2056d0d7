/*
 * Turns failures into a shown message, a thrown exception or both, and stops them at the edge of
 * an event. MensErro and CheckResultServ throw EAbort once the text has been displayed, and
 * runEvent swallows it, so one failure gives one box. Boxes go through Dialogs::instance(), so an
 * installed replacement receives them as well.
 */
#include "platform/services/errors.h"

#include "core/envelope.h"
#include "platform/services/dialogs.h"
#include "platform/net/netconnection.h"

#include <QDebug>

namespace fsm {

void Abort()
{
    throw EAbort();
}

void MensErro(const QString &text, bool abort)
{
    Dialogs::instance().message(MsgKind::Error, text, mbOK);
    // Thrown only after the message call has returned; runEvent then ends the event without a
    // second box.
    if (abort)
        throw EAbort();
}

void ShowDetailError(const QString &summary, const QString &detail)
{
    Dialogs::instance().detailError(summary, detail);
}

QJsonValue CheckResultServ(const QJsonValue &envelope, bool showError, int /*helpContext*/)
{
    QString error;
    if (!ResultEnvelope::isEnvelope(envelope)) {
        error = QStringLiteral("O servidor enviou uma resposta em formato inválido.");
    } else {
        const ResultEnvelope r = ResultEnvelope::fromJson(envelope);
        if (r.ok)
            return r.data;
        // Trimming comes first, so an error of blanks alone counts as empty and gets the stock
        // sentence.
        error = r.error.trimmed();
        if (error.isEmpty())
            error = QStringLiteral("O servidor informou uma falha sem descrição.");
    }
    // Without the display the caller gets the server's text as an error of its own.
    if (!showError)
        throw UserError(error);
    MensErro(error, true);
    throw EAbort();  // not reached: MensErro in abort mode throws
}

QString exceptionText(const std::exception_ptr &e)
{
    if (!e)
        return QStringLiteral("Erro desconhecido.");
    try {
        // Rethrowing lets the handlers pick the text by type. EAbort and UserError derive from
        // std::exception, so their handlers must stay above the general one.
        std::rethrow_exception(e);
    } catch (const EAbort &) {
        return {};
    } catch (const UserError &u) {
        return u.text();
    } catch (const RpcError &r) {
        const QString text = QString::fromUtf8(r.what()).trimmed();
        if (!text.isEmpty())
            return text;
        return QStringLiteral("O servidor recusou a chamada (código %1).").arg(r.code);
    } catch (const std::exception &x) {
        const QString text = QString::fromUtf8(x.what()).trimmed();
        return text.isEmpty() ? QStringLiteral("Erro desconhecido.") : text;
    } catch (...) {
        return QStringLiteral("Erro desconhecido.");
    }
}

bool runEvent(const std::function<void()> &fn) noexcept
{
    try {
        fn();
        return true;
    } catch (const EAbort &) {
        return false;
    } catch (...) {
        // current_exception is valid here because the handler is still running.
        const QString text = exceptionText(std::current_exception());
        try {
            Dialogs::instance().message(MsgKind::Error, text, mbOK);
        } catch (...) {
            // The display itself failed; the event still must not throw into the loop.
            qCritical().noquote() << "Erro não exibido:" << text;
        }
        return false;
    }
}

} // namespace fsm
