// A server process that stops just before the COMMIT of an UpdateCache, writes a marker
// file and waits to be killed: tst_http kills it there and checks the database.
//   fsm_server_killhelper <database url> <marker file>     (stops before the commit)
//   fsm_server_killhelper <database url> -                 (commits: the save is a real change)

#include "fixture.h"

#include "server/server.h"
#include "server/storage.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <cstdio>

using namespace fsm::server;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString url = QString::fromLocal8Bit(argv[1]);
    const QString marker = QString::fromLocal8Bit(argv[2]);
    Server server(url);
    const QString token = server.login(QStringLiteral("OPA"), fixture::kPassword);
    if (marker != QLatin1String("-")) Db::setBeforeCommitHook([marker] {
        QFile f(marker);
        f.open(QIODevice::WriteOnly);
        f.write("before commit\n");
        f.close();
        QThread::sleep(60);
    });
    QJsonArray fields;
    for (const char *f : {"CDCARDCICLO", "CDPADCICLO", "NRCARDCICLO", "NMTIPOPRAT", "NRSEQCARDCICLO", "NRORDCNFCICLO",
                          "CDTIPOPRAT", "CDFILAUXPRAT", "CDPRATO", "VRPECONSCARDCICLO", "NMPRATO"})
        fields.append(QJsonObject{{"name", f}});
    QJsonArray changes;
    changes.append(QJsonObject{{"op", "delete"}, {"old", QJsonArray{"00010", "P0001", "002", "", 3, 3, "SO", "0001", "0901000001", QJsonValue::Null, ""}}});
    for (int d = 3; d <= 7; ++d)
        changes.append(QJsonObject{{"op", "insert"}, {"row", QJsonArray{"00010", "P0001", QStringLiteral("00%1").arg(d), "", 2, 1, "AR",
                                                                        "0001", "0101000001", 100, ""}}});
    const QJsonValue r = server.dispatch(kCicloCard, QStringLiteral("UpdateCache"),
                                         {QStringLiteral("OPA"), QJsonObject{{"fields", fields}, {"changes", changes}}}, token);
    if (marker == QLatin1String("-"))
        return r.toString().isEmpty() ? 0 : 3;
    std::printf("finished without being killed: %s\n", r.toString().toUtf8().constData());
    return 1;
}
