#pragma once
// A screen's message table: lines "KEY|Text" read from a resource (":/msg/cli_pla10100.msg").
// Keys match regardless of case; a missing key gives an empty text.

#include <QHash>
#include <QString>

namespace fsm {

enum class MsgKind;

class TMessages {
public:
    TMessages() = default;
    explicit TMessages(const QString &resource);  // ":/msg/<file>.msg" or a plain file name
    void load(const QString &resource);           // throws std::runtime_error when unreadable
    void loadText(const QString &text);
    QString Msg(const QString &key) const;
    bool contains(const QString &key) const;
private:
    QHash<QString, QString> m_lines;  // upper-cased key -> text
};

// ShowMsg(table, key, kind, buttons): asks/shows the keyed text; answers the button (Yes = 6).
int ShowMsg(const TMessages &table, const QString &key, MsgKind kind, int buttons);

} // namespace fsm
