/*
 * Scans a text file for one named setting, matching the name without regard to case.
 */
#include "settings.h"

#include <QFile>

namespace fsm::admin {

bool readServerSetting(const QString &file, const QString &name, QString *value, QString *error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("não foi possível ler o arquivo de configuração %1: %2").arg(file, f.errorString());
        return false;
    }
    value->clear();
    while (!f.atEnd()) {
        // A "#" cuts the line wherever it stands, even inside a value.
        const QString line = QString::fromUtf8(f.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without "=" or without a name are passed over; "a=b=c" gives "b=c".
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            *value = line.mid(eq + 1).trimmed(); // the last one counts, as on the server's command line
    }
    return true;
}

} // namespace fsm::admin
