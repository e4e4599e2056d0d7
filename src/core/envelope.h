#pragma once
// The result envelope of a remote answer: {"ok":true,"data":…} or {"ok":false,"error":"…"}.

#include <QJsonValue>
#include <QString>

namespace fsm {

struct ResultEnvelope {
    bool ok = true;
    QJsonValue data;
    QString error;

    static ResultEnvelope success(const QJsonValue &data) { return {true, data, {}}; }
    static ResultEnvelope failure(const QString &error) { return {false, {}, error}; }
    QJsonValue toJson() const;
    static bool isEnvelope(const QJsonValue &v);
    static ResultEnvelope fromJson(const QJsonValue &v);  // a non-envelope reads as a failure
};

} // namespace fsm
