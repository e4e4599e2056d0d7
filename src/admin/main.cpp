// fsm-admin: the administrator's commands on the server's database (operators, sessions,
// master data, copies and checks), on SQLite or PostgreSQL, with the server's own storage
// and schema code.

#include "admin/backup.h"
#include "admin/masterdata.h"
#include "admin/operators.h"
#include "admin/settings.h"
#include "admin/terminal.h"

#include "server/codes.h"
#include "server/migrations.h"
#include "server/storage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <memory>

using namespace fsm;
using namespace fsm::admin;

namespace {

// The exit codes scripts can test: 0 when the command did its work, 1 when it ran but the outcome
// is not complete (refused rows, problems found, a PostgreSQL backup that only prints commands), 2
// for a wrong call or an operation that failed.
constexpr int kOk = 0, kRefused = 1, kUsage = 2;

void out(const QString &s)
{
    std::fputs(s.toUtf8().constData(), stdout);
}
// Messages go to stderr, so that stdout carries just the results and can be redirected.
void err(const QString &s)
{
    std::fprintf(stderr, "fsm-admin: %s\n", s.toUtf8().constData());
}
// Returns the code so that a caller can report and leave in one statement. It serves failed
// operations as well as wrong calls, so both end with 2.
int fail(const QString &s)
{
    err(s);
    return kUsage;
}

const char *const kUsageText =
    "Comandos:\n"
    "  operator create CÓDIGO --name NOME --branch FILIAL [--restricted] [--password-stdin]\n"
    "  operator password CÓDIGO [--password-stdin]   nova senha; encerra as sessões do operador\n"
    "  operator restrict CÓDIGO FILIAL                 só a filial FILIAL (que passa a ser a dele)\n"
    "  operator unrestrict CÓDIGO                      todas as filiais\n"
    "  operator list\n"
    "  session list [--operator CÓDIGO]\n"
    "  session end ID | session end --operator CÓDIGO\n"
    "  import ARQUIVO.csv | PASTA [--table TABELA] [--dry-run]\n"
    "  tables                                          as tabelas importadas e suas colunas, na ordem da pasta\n"
    "  backup ARQUIVO      (PostgreSQL: mostra os comandos do pg_dump)\n"
    "  restore ARQUIVO     (SQLite; com os servidores parados)\n"
    "  check\n"
    "A senha é digitada no terminal, sem eco; nunca vai na linha de comando.\n";

// The database: --database, else the server's settings file (--config, or the installed one
// when it is there), else the server's default.
bool databaseUrl(const QCommandLineParser &p, QString *url)
{
    // An explicit URL ends the search at once: the settings file is not read, so a broken one
    // cannot stop a command that names its database.
    if (p.isSet(QStringLiteral("database"))) {
        *url = p.value(QStringLiteral("database"));
        return true;
    }
    QString file = p.value(QStringLiteral("config"));
    // The installed file is tried only when it exists, while a file named with --config goes to
    // readServerSetting unchecked. If that reading fails the command stops, instead of quietly
    // working on the default database.
    if (file.isEmpty() && QFileInfo::exists(QLatin1String(kServerSettingsFile)))
        file = QLatin1String(kServerSettingsFile);
    if (!file.isEmpty()) {
        QString value, error;
        if (!readServerSetting(file, QStringLiteral("database"), &value, &error)) {
            err(error);
            return false;
        }
        // A settings file that yields an empty value for the database is no error; the search goes
        // on to the default below.
        if (!value.isEmpty()) {
            *url = value;
            return true;
        }
    }
    *url = QStringLiteral("sqlite:fsm.sqlite");
    return true;
}

// Returns -1 when the count is right, because the callers pass on any result from 0 up as the exit
// code. The count n includes the command words: "operator create 12" has three arguments, and
// options are not among them.
int expectArgs(const QStringList &a, int n, const char *usage)
{
    if (a.size() == n)
        return -1;
    err(QStringLiteral("uso: fsm-admin %1").arg(QString::fromUtf8(usage)));
    return kUsage;
}

int operatorCommand(server::Db &db, const QCommandLineParser &p, const QStringList &a)
{
    // value(1) gives an empty text when no verb was typed, which matches none of the branches and
    // ends at the hint on the last line.
    const QString verb = a.value(1);
    const bool fromStdin = p.isSet(QStringLiteral("password-stdin"));
    if (verb == QLatin1String("create")) {
        if (int rc = expectArgs(a, 3, "operator create CÓDIGO --name NOME --branch FILIAL [--restricted]"); rc >= 0)
            return rc;
        NewOperator op{a[2], p.value(QStringLiteral("name")), p.value(QStringLiteral("branch")),
                       p.isSet(QStringLiteral("restricted"))};
        // Checked before the password is read, so that nobody types one for a command that is
        // going to be refused anyway.
        if (op.name.trimmed().isEmpty() || op.branch.trimmed().isEmpty())
            return fail(QStringLiteral("operator create precisa de --name e --branch"));
        QString why;
        const auto pw = readPassword(fromStdin, &why);
        if (!pw)
            return fail(why);
        if (QString e = createOperator(db, op, *pw); !e.isEmpty())
            return fail(e);
        // The code and the branch are put in their usual form for this message alone;
        // createOperator receives them as typed.
        out(QStringLiteral("Operador %1 criado (filial %2%3).\n")
                .arg(op.code.trimmed().toUpper(), server::codes::branch(op.branch),
                     op.restricted ? QStringLiteral(", restrito a ela") : QString()));
        return kOk;
    }
    if (verb == QLatin1String("password")) {
        if (int rc = expectArgs(a, 3, "operator password CÓDIGO [--password-stdin]"); rc >= 0)
            return rc;
        QString why;
        const auto pw = readPassword(fromStdin, &why);
        if (!pw)
            return fail(why);
        // Filled in by setPassword, so the message can say how many sessions the new password
        // closed.
        int ended = 0;
        if (QString e = setPassword(db, a[2], *pw, &ended); !e.isEmpty())
            return fail(e);
        out(QStringLiteral("Senha do operador %1 trocada; %2 sessão(ões) encerrada(s).\n")
                .arg(a[2].trimmed().toUpper())
                .arg(ended));
        return kOk;
    }
    if (verb == QLatin1String("restrict")) {
        if (int rc = expectArgs(a, 4, "operator restrict CÓDIGO FILIAL"); rc >= 0)
            return rc;
        if (QString e = restrictOperator(db, a[2], a[3]); !e.isEmpty())
            return fail(e);
        out(QStringLiteral("Operador %1 restrito à filial %2.\n")
                .arg(a[2].trimmed().toUpper(), server::codes::branch(a[3])));
        return kOk;
    }
    if (verb == QLatin1String("unrestrict")) {
        if (int rc = expectArgs(a, 3, "operator unrestrict CÓDIGO"); rc >= 0)
            return rc;
        if (QString e = unrestrictOperator(db, a[2]); !e.isEmpty())
            return fail(e);
        out(QStringLiteral("Operador %1 vê todas as filiais.\n").arg(a[2].trimmed().toUpper()));
        return kOk;
    }
    if (verb == QLatin1String("list")) {
        if (int rc = expectArgs(a, 2, "operator list"); rc >= 0)
            return rc;
        // A negative width pads on the right: "OPERADOR" takes 12 places, four of them blanks. The
        // widths here and in the rows below must stay equal. A longer value is not cut, it pushes
        // the rest of its line along, so the name goes last and has no width.
        out(QStringLiteral("%1 %2 %3 %4 %5\n")
                .arg(QStringLiteral("OPERADOR"), -12)
                .arg(QStringLiteral("FILIAL"), -6)
                .arg(QStringLiteral("RESTRITO"), -8)
                .arg(QStringLiteral("SESSÕES"), -7)
                .arg(QStringLiteral("NOME")));
        for (const OperatorRow &r : listOperators(db))
            out(QStringLiteral("%1 %2 %3 %4 %5\n")
                    .arg(r.code, -12)
                    .arg(r.branch, -6)
                    .arg(r.restricted ? QStringLiteral("sim") : QStringLiteral("não"), -8)
                    .arg(r.sessions, -7)
                    .arg(r.name));
        return kOk;
    }
    return fail(QStringLiteral("operator: use create, password, restrict, unrestrict ou list"));
}

int sessionCommand(server::Db &db, const QCommandLineParser &p, const QStringList &a)
{
    const QString verb = a.value(1);
    // The same option narrows "list" to one operator and makes "end" close all the sessions of
    // that operator.
    const QString op = p.value(QStringLiteral("operator"));
    if (verb == QLatin1String("list")) {
        if (int rc = expectArgs(a, 2, "session list [--operator CÓDIGO]"); rc >= 0)
            return rc;
        out(QStringLiteral("%1 %2 %3 %4\n")
                .arg(QStringLiteral("ID"), -kSessionIdLength)
                .arg(QStringLiteral("OPERADOR"), -12)
                .arg(QStringLiteral("INÍCIO"), -19)
                .arg(QStringLiteral("EXPIRA")));
        for (const SessionRow &s : listSessions(db, op))
            out(QStringLiteral("%1 %2 %3 %4\n")
                    .arg(s.id, -kSessionIdLength)
                    .arg(s.operatorCode, -12)
                    .arg(s.created.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), -19)
                    .arg(s.expires.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        return kOk;
    }
    if (verb == QLatin1String("end")) {
        // With --operator an ID is one argument too many, so giving both is refused instead of one
        // being ignored. An empty value counts as no option: the command then asks for an ID and
        // ends nothing.
        if (!op.isEmpty()) {
            if (int rc = expectArgs(a, 2, "session end --operator CÓDIGO"); rc >= 0)
                return rc;
            int ended = 0;
            if (QString e = endOperatorSessions(db, op, &ended); !e.isEmpty())
                return fail(e);
            out(QStringLiteral("%1 sessão(ões) do operador %2 encerrada(s).\n").arg(ended).arg(op.trimmed().toUpper()));
            return kOk;
        }
        if (int rc = expectArgs(a, 3, "session end ID | session end --operator CÓDIGO"); rc >= 0)
            return rc;
        if (QString e = endSession(db, a[2]); !e.isEmpty())
            return fail(e);
        out(QStringLiteral("Sessão %1 encerrada.\n").arg(a[2].trimmed().toLower()));
        return kOk;
    }
    return fail(QStringLiteral("session: use list ou end"));
}

int importCommand(server::Db &db, const QCommandLineParser &p, const QStringList &a)
{
    if (int rc = expectArgs(a, 2, "import ARQUIVO.csv | PASTA [--table TABELA] [--dry-run]"); rc >= 0)
        return rc;
    ImportOptions o;
    o.dryRun = p.isSet(QStringLiteral("dry-run"));
    // Progress goes to stderr, apart from the reports on stdout, and without the "fsm-admin:"
    // prefix that marks errors.
    o.progress = [](const QString &line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); };
    QList<ImportReport> reports;
    // A folder can give several reports and a file gives one; both end up in the same list, so the
    // printing and the exit code below serve either case.
    if (QFileInfo(a[1]).isDir()) {
        if (p.isSet(QStringLiteral("table")))
            return fail(QStringLiteral("--table é para um arquivo; numa pasta cada arquivo tem o nome da sua tabela"));
        reports = importFolder(db, a[1], o);
    } else {
        // An absent --table arrives as an empty text, and the import then takes the table from the
        // file's name.
        reports << importFile(db, a[1], p.value(QStringLiteral("table")), o);
    }
    bool clean = true;
    for (const ImportReport &r : reports) {
        out(formatReport(r));
        // One refused row is enough for exit code 1, even though the other rows of that file may
        // have been written.
        clean = clean && r.error.isEmpty() && r.refused.isEmpty();
    }
    if (reports.isEmpty())
        out(QStringLiteral("Nenhum arquivo .csv na pasta.\n"));
    if (o.dryRun)
        out(QStringLiteral("Simulação (--dry-run): nada foi gravado.\n"));
    // An empty folder leaves clean true, hence the second test: a script that pointed at the wrong
    // folder must not get a success code.
    return clean && !reports.isEmpty() ? kOk : kRefused;
}

int tablesCommand()
{
    // importTables gives the order in which a folder is imported, parents first, and the join uses
    // ';', so a printed list can be pasted as the header of a file.
    for (const QString &t : importTables())
        out(QStringLiteral("%1.csv: %2\n").arg(t, importColumns(t).join(QLatin1Char(';'))));
    return kOk;
}

// The notes are printed even when there are problems, so the reader knows what the verdict covers.
// The exit code follows the problems alone.
int checkCommand(server::Db &db)
{
    const CheckResult r = checkDatabase(db);
    out(QStringLiteral("Verificado: %1.\n").arg(r.notes.join(QStringLiteral("; "))));
    for (const QString &line : r.problems)
        out(QStringLiteral("PROBLEMA: %1\n").arg(line));
    if (r.problems.isEmpty())
        out(QStringLiteral("Nenhum problema encontrado.\n"));
    return r.problems.isEmpty() ? kOk : kRefused;
}

} // namespace

// Each stage needs a little more than the one before: the command line, the "tables" command
// without a database, the URL, backup and restore on that URL, and last the commands that work
// through an open Storage. A new command belongs at the earliest stage that has what it needs.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fsm-admin"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Administração do servidor do planejamento de cardápios do ciclo.\n\n")
                                + QString::fromUtf8(kUsageText));
    p.addHelpOption();
    p.addOptions({
        {QStringLiteral("database"),
         QStringLiteral("sqlite:<arquivo> ou postgresql://usuario@host:porta/banco, como no servidor."),
         QStringLiteral("url")},
        {QStringLiteral("config"),
         QStringLiteral("Arquivo de configuração do servidor de onde ler o banco (padrão %1, quando existe).")
             .arg(QLatin1String(kServerSettingsFile)),
         QStringLiteral("arquivo")},
        {QStringLiteral("name"), QStringLiteral("Nome do operador."), QStringLiteral("nome")},
        {QStringLiteral("branch"), QStringLiteral("Filial do operador."), QStringLiteral("filial")},
        {QStringLiteral("restricted"), QStringLiteral("O operador trabalha só na sua filial.")},
        {QStringLiteral("password-stdin"), QStringLiteral("Lê a senha de uma linha da entrada padrão (para scripts).")},
        {QStringLiteral("operator"), QStringLiteral("Só as sessões deste operador."), QStringLiteral("código")},
        {QStringLiteral("table"), QStringLiteral("Tabela do arquivo importado (padrão: o nome do arquivo)."),
         QStringLiteral("tabela")},
        {QStringLiteral("dry-run"), QStringLiteral("Verifica e relata a importação sem gravar nada.")},
    });
    p.addPositionalArgument(QStringLiteral("comando"),
                            QStringLiteral("operator, session, import, tables, backup, restore ou check."));
    // parse() leaves errors and --help to this code, where process() would print Qt's own messages
    // and exit. That makes room for the explanation about passwords and for the list of commands.
    if (!p.parse(QCoreApplication::arguments())) {
        const QStringList unknown = p.unknownOptionNames();
        // No such option is defined, so "--password abc" ends up here as unknown. The message says
        // why it is refused and does not repeat the value.
        if (unknown.contains(QStringLiteral("password")) || unknown.contains(QStringLiteral("senha")))
            err(QStringLiteral(
                "a senha nunca vai na linha de comando (outros usuários da máquina a veriam): ela é digitada no "
                "terminal, ou lida de uma linha da entrada padrão com --password-stdin"));
        else if (!unknown.isEmpty())
            err(QStringLiteral("opção desconhecida: --%1").arg(unknown.first()));
        else
            err(p.errorText());
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    // Needed because parse() does not act on the help option itself. showHelp ends the program, so
    // nothing after it runs.
    if (p.isSet(QStringLiteral("help")))
        p.showHelp(kOk);
    const QStringList a = p.positionalArguments();
    const QString command = a.value(0);
    if (command.isEmpty()) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    // Handled before the URL is looked up, so it works without a database and with an unreadable
    // settings file.
    if (command == QLatin1String("tables"))
        return tablesCommand();
    QString url;
    if (!databaseUrl(p, &url))
        return kUsage;
    try {
        // Both run before a Storage is created, so this process has not opened the database
        // through one while the file is copied or replaced.
        if (command == QLatin1String("backup") || command == QLatin1String("restore")) {
            if (int rc = expectArgs(a, 2, "backup ARQUIVO | restore ARQUIVO"); rc >= 0)
                return rc;
            // An empty file name means that the URL is not a SQLite one. The backup then only
            // prints commands, and its exit code is not 0, so a script cannot take the printed
            // text for a finished copy.
            if (sqliteFile(url).isEmpty()) {
                if (command == QLatin1String("restore"))
                    return fail(QStringLiteral("no PostgreSQL a restauração é pelo pg_restore; veja fsm-admin backup"));
                out(postgresBackupInstructions(url, a[1]));
                return kRefused; // nothing was copied
            }
            const bool backup = command == QLatin1String("backup");
            std::fprintf(stderr, "%s...\n", backup ? "Copiando" : "Restaurando");
            const QString why = backup ? backupSqlite(url, a[1]) : restoreSqlite(url, a[1]);
            if (!why.isEmpty())
                return fail(why);
            // The size is a whole division: a copy of 1536 bytes shows as 1 KiB.
            out(backup ? QStringLiteral("Cópia de %1 gravada e verificada em %2 (%3 KiB).\n")
                             .arg(sqliteFile(url), a[1])
                             .arg(QFileInfo(a[1]).size() / 1024)
                       : QStringLiteral("Banco %1 restaurado da cópia %2.\n").arg(sqliteFile(url), a[1]));
            return kOk;
        }
        // Tested before the Storage is created, so a mistyped command never gets as far as the
        // database. The list must match the dispatch below, whose last branch is the import: a
        // name added here alone would run as an import.
        if (command != QLatin1String("operator") && command != QLatin1String("session")
            && command != QLatin1String("import") && command != QLatin1String("check"))
            return fail(QStringLiteral("comando desconhecido \"%1\"\n%2").arg(command, QString::fromUtf8(kUsageText)));
        // only the import starts a new database: elsewhere a missing file is a wrong path
        if (!sqliteFile(url).isEmpty() && command != QLatin1String("import") && !QFileInfo::exists(sqliteFile(url)))
            return fail(QStringLiteral("o banco de dados %1 não existe (um banco novo começa pela importação: fsm-admin import)")
                            .arg(sqliteFile(url)));
        server::Storage storage(url);
        server::Db &db = storage.db();
        int rc = kOk;
        // The check runs without migrations, so it reports on the schema as it stands. Migrating
        // first would change the very version that it looks at.
        if (command == QLatin1String("check")) {
            rc = checkCommand(db);
        } else {
            // a new database gets its schema here, as the server's start would give it
            server::runMigrations(db);
            if (command == QLatin1String("operator"))
                rc = operatorCommand(db, p, a);
            else if (command == QLatin1String("session"))
                rc = sessionCommand(db, p, a);
            else
                rc = importCommand(db, p, a);
        }
        // The commands have finished with db by now; it belongs to the storage and must not be
        // used after this call.
        storage.closeThisThread();
        return rc;
    } catch (const std::exception &e) {
        // What the storage, the migrations or a command throws as a std::exception ends here as
        // one message and exit code 2, with no success line printed.
        return fail(QString::fromUtf8(e.what()));
    }
}
