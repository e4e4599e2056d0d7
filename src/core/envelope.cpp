/*
 * Converts a result envelope to JSON and back, writing only the side that the flag selects and
 * turning a malformed value into a failure.
 */
#include "envelope.h"

#include <QJsonObject>

namespace fsm {

QJsonValue ResultEnvelope::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("ok"), ok);
    if (ok)
        o.insert(QStringLiteral("data"), data);
    else
        o.insert(QStringLiteral("error"), error);
    return o;
}

bool ResultEnvelope::isEnvelope(const QJsonValue &v)
{
    // The flag must be a JSON boolean: {"ok":1} or a missing ok is refused.
    return v.isObject() && v.toObject().value(QStringLiteral("ok")).isBool();
}

ResultEnvelope ResultEnvelope::fromJson(const QJsonValue &v)
{
    if (!isEnvelope(v))
        return failure(QStringLiteral("Resposta do servidor em formato inválido."));
    const QJsonObject o = v.toObject();
    if (o.value(QStringLiteral("ok")).toBool())
        return success(o.value(QStringLiteral("data")));
    return failure(o.value(QStringLiteral("error")).toString());
}

} // namespace fsm
