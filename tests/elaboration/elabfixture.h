/*
 * Puts a screen under test in a fixed world: createLookupDatabase builds the tables, and the
 * string it returns is what loggedInContext takes to point the global context at them.
 * scriptServer gives the fake server its answers, most of them built as packets and wrapped by
 * FakeServer::ok. The handlers keep no state, so an answer depends on the call's parameters alone.
 * The context and the server must be ready before a screen opens, since the screen may read both
 * while it loads.
 */
#pragma once
// What the frame and elaboration tests share: a small lookup database on SQLite, the fake
// server scripted with the cost types, the patterns of the cycles and the generation, the
// context of a logged-in operator, and the opening and closing of the module's screens.

#include "support/fakeserver.h"
#include "support/lookupdb.h"
#include "support/testmain.h"

#include "core/packet.h"
#include "platform/widgets/basescreens.h"
#include "platform/services/context.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace elabtest {

// Cycles 00001, 00003 (no patterns) and 00012; branches 0001 and 0002.
inline QString createLookupDatabase(const QString &folder)
{
    // Codes are text with leading zeros, so '12' matches nothing until it is padded to '00012'.
    // Each CREATE must stay ahead of the inserts into its table.
    return fsm::test::createLookupDatabase(folder, {
        "CREATE TABLE CARDCICLO (CDCARDCICLO CHAR(5) PRIMARY KEY, NMCARDCICLO VARCHAR(40))",
        "INSERT INTO CARDCICLO VALUES ('00001', 'Ciclo Primavera 28 dias')",
        "INSERT INTO CARDCICLO VALUES ('00012', 'Ciclo Escolar')",
        "INSERT INTO CARDCICLO VALUES ('00003', 'Ciclo sem padrões')",
        "CREATE TABLE FILIAL (CDFILIAL CHAR(4) PRIMARY KEY, NMFILIAL VARCHAR(30))",
        "INSERT INTO FILIAL VALUES ('0001', 'Cozinha Central')",
        "INSERT INTO FILIAL VALUES ('0002', 'Hospital Santa Luzia')",
    });
}

// The type of a field follows from its name: an NR prefix gives an Integer of size 0, anything
// else a String of size 40. NRTIPOCUSTO is thus an Integer and NMTIPOCUSTO a String.
inline fsm::Packet packet(const QStringList &names, const QList<QVariantList> &rows)
{
    fsm::Packet p;
    for (const QString &n : names)
        p.addField(n, n.startsWith(QLatin1String("NR")) ? fsm::FieldType::Integer : fsm::FieldType::String,
                   n.startsWith(QLatin1String("NR")) ? 0 : 40);
    // Rows are taken as given, so their values must stand in the same order as the names.
    p.rows = rows;
    return p;
}

// The patterns of each cycle, as GetServPadr answers them.
inline QJsonValue servPadr(const QJsonArray &params)
{
    // Parameters go by position: the pattern code, or "T", then the cycle.
    const QString padrao = params.at(0).toString();
    const QString ciclo = params.at(1).toString();
    QList<QVariantList> rows;
    // Code 00001 exists in both cycles under different names, so a test can tell which cycle was
    // asked. Any other cycle, 00003 included, leaves the rows empty.
    if (ciclo == QLatin1String("00012")) {
        rows << QVariantList{QStringLiteral("00001"), QStringLiteral("Almoço")}
             << QVariantList{QStringLiteral("00002"), QStringLiteral("Jantar")};
    } else if (ciclo == QLatin1String("00001")) {
        rows << QVariantList{QStringLiteral("00001"), QStringLiteral("Desjejum")};
    }
    // "T" keeps the whole list; anything else is matched exactly. Pattern 00002 gives Jantar for
    // cycle 00012 and no row for cycle 00001.
    if (padrao != QLatin1String("T")) {
        QList<QVariantList> one;
        for (const QVariantList &r : rows)
            if (r.at(0).toString() == padrao)
                one << r;
        rows = one;
    }
    // No match is still a successful answer, with both fields and zero rows.
    return fsm::test::FakeServer::ok(packet({QStringLiteral("CDPADCICLO"), QStringLiteral("NMPADCICLO")}, rows));
}

inline void scriptServer(fsm::test::FakeServer &server)
{
    // The third code is 44, not 3, so that a test can tell a cost code from a position in the
    // list. The tests also wait for exactly three entries.
    server.on(QStringLiteral("ListaTipoCusto"), [](const fsm::test::FakeServer::Call &) {
        return fsm::test::FakeServer::ok(packet({QStringLiteral("NRTIPOCUSTO"), QStringLiteral("NMTIPOCUSTO")},
                                                {{1, QStringLiteral("Custo Médio")},
                                                 {2, QStringLiteral("Último Custo")},
                                                 {44, QStringLiteral("Cotação Média")}}));
    });
    server.on(QStringLiteral("GetServPadr"), [](const fsm::test::FakeServer::Call &c) { return servPadr(c.params); });
    // An empty first element means success; a text there is a refusal.
    server.on(QStringLiteral("Gera_Cardapio"), [](const fsm::test::FakeServer::Call &) {
        return QJsonValue(QJsonArray{QString(), QJsonValue()});
    });
}

// A GetCardapio answer for an editor: a pattern with one dish type, a cycle of two days,
// no dishes yet.
inline QJsonValue emptyCardapio()
{
    using fsm::FieldType;
    // Types are given explicitly because packet's name rule would be wrong here: NRCARDCICLO, for
    // one, is a String.
    auto make = [](const QList<QPair<QString, FieldType>> &fields, const QList<QVariantList> &rows) {
        fsm::Packet p;
        for (const auto &f : fields)
            p.addField(f.first, f.second, f.second == FieldType::String ? 46 : 0);
        p.rows = rows;
        return fsm::test::FakeServer::ok(p);
    };
    const QString tipo = QStringLiteral("001PPPrato Principal");
    // Four nulls hold positions 0 to 3, so the packets below land at 4 to 7. Their order is part
    // of the answer.
    QJsonArray a{QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue()};
    a.append(make({{QStringLiteral("CDSERVPADR"), FieldType::String}, {QStringLiteral("NRSEQCNFCICLO"), FieldType::Float},
                   {QStringLiteral("NRORDCNFCICLO"), FieldType::Float}, {QStringLiteral("CDTIPOPRAT"), FieldType::String},
                   {QStringLiteral("NMTIPOPRAT"), FieldType::String}},
                  {{QStringLiteral("00001"), 1.0, 1.0, QStringLiteral("PP"), QStringLiteral("Prato Principal")}}));
    // The two days, 001 and 002, carry NRDIASEMCICLO 2 and 3.
    a.append(make({{QStringLiteral("CDCARDCICLO"), FieldType::String}, {QStringLiteral("CDPADCICLO"), FieldType::String},
                   {QStringLiteral("CDSERVPADR"), FieldType::String}, {QStringLiteral("NRCARDCICLO"), FieldType::String},
                   {QStringLiteral("NRDIASEMCICLO"), FieldType::Float}, {QStringLiteral("CDOPERADOR"), FieldType::String}},
                  {{QStringLiteral("00012"), QStringLiteral("00001"), QStringLiteral("00001"), QStringLiteral("001"), 2.0,
                    QStringLiteral("DIETISTA")},
                   {QStringLiteral("00012"), QStringLiteral("00001"), QStringLiteral("00001"), QStringLiteral("002"), 3.0,
                    QStringLiteral("DIETISTA")}}));
    // With no dishes the packet still declares all its fields.
    a.append(make({{QStringLiteral("CDCARDCICLO"), FieldType::String}, {QStringLiteral("CDPADCICLO"), FieldType::String},
                   {QStringLiteral("NRCARDCICLO"), FieldType::String}, {QStringLiteral("NMTIPOPRAT"), FieldType::String},
                   {QStringLiteral("NRSEQCARDCICLO"), FieldType::Float}, {QStringLiteral("NRORDCNFCICLO"), FieldType::Float},
                   {QStringLiteral("CDTIPOPRAT"), FieldType::String}, {QStringLiteral("CDFILAUXPRAT"), FieldType::String},
                   {QStringLiteral("CDPRATO"), FieldType::String}, {QStringLiteral("VRPECONSCARDCICLO"), FieldType::Float},
                   {QStringLiteral("NMPRATO"), FieldType::String}},
                  {}));
    // NRCICLO joins the two day values above: 001 with 2 gives 0012, and 002 with 3 gives 0023.
    // The dish type text likewise ends in the code PP and its name.
    a.append(make({{QStringLiteral("NRCICLO"), FieldType::String}, {QStringLiteral("NMTIPOPRAT"), FieldType::String},
                   {QStringLiteral("VALORES"), FieldType::Float}},
                  {{QStringLiteral("0012"), tipo, 0.0}, {QStringLiteral("0023"), tipo, 0.0}}));
    return a;
}

// The shared setup runs first, so that the two values set after it are the ones that stay.
inline void loggedInContext(const QString &databaseUrl)
{
    fsm::test::loggedInContext(databaseUrl);
    fsm::context().NmOperador = QStringLiteral("Dietista Demonstração");
    fsm::context().AtualizaLocalCacheHook = nullptr;
}

using fsm::test::countLine;

// Closes a screen as its close button does.
inline void closeForm(QWidget *form)
{
    // A screen is closed through its own Close, any other widget through QWidget's close. The form
    // must not be null, as a failed cast still leads to a call on it.
    if (auto *screen = qobject_cast<fsm::TScreenBase *>(form))
        screen->Close();
    else
        form->close();
}

} // namespace elabtest
