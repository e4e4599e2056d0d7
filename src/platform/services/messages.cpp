/*
 * Fills a key-to-text table from a file and answers lookups in it. load decodes the file as UTF-8
 * and hands it to loadText, which replaces whatever the table held. Loading and lookup trim and
 * upper-case keys in the same way, so the two must change together.
 */
#include "platform/services/messages.h"

#include "platform/services/dialogs.h"

#include <QFile>
#include <stdexcept>

namespace fsm {

TMessages::TMessages(const QString &resource)
{
    load(resource);
}

void TMessages::load(const QString &resource)
{
    QFile f(resource);
    // Throws before loadText clears the table, so a failed load keeps the earlier texts.
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Não foi possível ler a tabela de mensagens %1.")
                                     .arg(resource).toStdString());
    loadText(QString::fromUtf8(f.readAll()));
}

void TMessages::loadText(const QString &text)
{
    m_lines.clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const int bar = line.indexOf(QLatin1Char('|'));
        if (bar <= 0)
            continue;  // blank lines and comments
        const QString key = line.left(bar).trimmed().toUpper();
        if (key.isEmpty() || key.startsWith(QLatin1Char('#')))
            continue;
        // Only the first bar splits: "A|b|c" gives key "A" and text "b|c".
        QString value = line.mid(bar + 1);
        // a text of several lines is written on one line with "\n"
        value.replace(QLatin1String("\\n"), QLatin1String("\n"));
        // A repeated key keeps its last text.
        m_lines.insert(key, value);
    }
}

QString TMessages::Msg(const QString &key) const
{
    return m_lines.value(key.trimmed().toUpper());
}

bool TMessages::contains(const QString &key) const
{
    return m_lines.contains(key.trimmed().toUpper());
}

int ShowMsg(const TMessages &table, const QString &key, MsgKind kind, int buttons)
{
    return MessageDlg(table.Msg(key), kind, buttons);
}

} // namespace fsm
