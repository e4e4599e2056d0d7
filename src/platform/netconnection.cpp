/*
 * Holds the client side of a server connection. A proxy call turns its QVariant arguments into
 * JSON with toJsonArg() and hands them to invoke(), which passes them to the transport under the
 * connection's ServerName. The transport exists only between setConnected(true) and
 * setConnected(false), and comes from a process-wide factory or, when none is set, is an
 * HttpTransport. A factory must therefore be installed before the connection is opened.
 */
#include "netconnection.h"

#include "transport_http.h"

#include <QDate>
#include <QCursor>
#include <QGuiApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>

namespace fsm {

namespace {

// A function-local static is built on first use, so a factory can be installed during static
// initialisation in another source file. It starts empty, which setConnected() reads as "use
// HTTP".
TNetConnection::TransportFactory &factory()
{
    static TNetConnection::TransportFactory f;
    return f;
}

} // namespace

QJsonValue toJsonArg(const QVariant &v)
{
    // Tested before the type switch so that a typed null travels as JSON null and not as its
    // type's default, such as 0 or an empty string.
    if (!v.isValid() || v.isNull())
        return QJsonValue::Null;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::QChar: return QString(v.toChar());
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QJsonValue(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        return d.isValid() ? QJsonValue(d.toString(QStringLiteral("yyyy-MM-dd"))) : QJsonValue(QJsonValue::Null);
    }
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        return t.isValid() ? QJsonValue(t.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return t.isValid() ? QJsonValue(t.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
    }
    case QMetaType::QByteArray: return QString::fromUtf8(v.toByteArray());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray a;
        for (const QVariant &e : v.toList())
            a.append(toJsonArg(e));
        return a;
    }
    case QMetaType::QVariantMap: {
        QJsonObject o;
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            o.insert(it.key(), toJsonArg(it.value()));
        return o;
    }
    case QMetaType::QJsonValue: return v.toJsonValue();
    case QMetaType::QJsonObject: return v.toJsonObject();
    case QMetaType::QJsonArray: return v.toJsonArray();
    case QMetaType::QJsonDocument: {
        const QJsonDocument d = v.toJsonDocument();
        // A document that holds no array is sent as an object, so an empty document becomes {}.
        return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
    }
    default:
        break;
    }
    // Types without a case of their own go as text when Qt can convert them. The rest throw here,
    // before anything is sent.
    if (v.canConvert<QString>())
        return v.toString();
    throw std::invalid_argument(QStringLiteral("Argumento de chamada remota de tipo não suportado (%1).")
                                    .arg(QString::fromLatin1(v.typeName())).toStdString());
}

QJsonValue AppServerProxy::call(const QString &method, const QVariantList &args)
{
    QJsonArray params;
    for (const QVariant &a : args)
        params.append(toJsonArg(a));
    return m_conn.invoke(method, params);
}

TNetConnection::TNetConnection(QObject *parent, const QString &name)
    : QObject(parent)
{
    if (!name.isEmpty())
        setObjectName(name);
}

TNetConnection::~TNetConnection()
{
    // An exception must not leave a destructor, so a failing close() is swallowed. No
    // connectedChanged is emitted on this path.
    if (m_transport) {
        try {
            m_transport->close();
        } catch (...) {
        }
    }
}

void TNetConnection::setConnected(bool on)
{
    if (on == m_connected)
        return;
    if (on) {
        if (BeforeConnect)
            BeforeConnect(*this);
        // The transport is opened while still a local. If open() throws, the members are untouched
        // and no signal is sent, so a later attempt starts from the closed state.
        std::unique_ptr<RpcTransport> t = factory() ? factory()() : std::make_unique<HttpTransport>();
        t->open(Host, Port);  // a failure leaves the connection closed
        m_transport = std::move(t);
        m_connected = true;
    } else {
        // The member is emptied and the flag cleared before close(), so even a close() that throws
        // leaves the connection marked as closed.
        std::unique_ptr<RpcTransport> t = std::move(m_transport);
        m_connected = false;
        if (t)
            t->close();
    }
    emit connectedChanged(m_connected);
}

void TNetConnection::setTransportFactory(TransportFactory f)
{
    factory() = std::move(f);
}

TNetConnection::TransportFactory TNetConnection::transportFactory()
{
    return factory();
}

QJsonValue TNetConnection::invoke(const QString &method, const QJsonArray &params)
{
    if (!m_connected || !m_transport)
        throw std::runtime_error(QStringLiteral("A conexão com o servidor (%1) não está aberta: a chamada %2 não foi feita.")
                                     .arg(ServerName, method).toStdString());
    // The call blocks the screen: the busy cursor shows it until the answer arrives.
    struct BusyCursor {
        // The cast gives null in a console program or when no application object exists, and the
        // cursor is then left alone, since it needs a QGuiApplication.
        bool on = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
        BusyCursor() { if (on) QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
        // Override cursors form a stack, so each set needs one restore. Doing it in the destructor
        // keeps the pair matched when the call throws.
        ~BusyCursor() { if (on) QGuiApplication::restoreOverrideCursor(); }
    } busy;
    // A failed call leaves the connection open; the transport reconnects on the next call.
    return m_transport->call(ServerName, method, params);
}

} // namespace fsm
