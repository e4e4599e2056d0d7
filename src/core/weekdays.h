#pragma once
// The weekday names the module and its server write, Sunday first as the cycle counts its
// days (NRDIASEMCICLO): 1 = "Domingo" … 7 = "Sábado".

#include <QString>
#include <QStringList>

namespace fsm {

inline const QStringList &weekdayNames()
{
    static const QStringList names{QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                                   QStringLiteral("Quarta"),  QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
                                   QStringLiteral("Sábado")};
    return names;
}

// The name of weekday 1 … 7; "" for any other number.
inline QString weekdayName(int weekday)
{
    return weekday >= 1 && weekday <= 7 ? weekdayNames().at(weekday - 1) : QString();
}

// The first three characters of the name ("Dom", "Seg" … "Sáb").
inline QString weekdayAbbrev(int weekday)
{
    return weekdayName(weekday).left(3);
}

// A cycle cell as the planner reads it, in the editor and in the server's refusals:
// "Dia 001 - Seg, FEIJÃO" (without the weekday when it is not 1 … 7).
inline QString cycleCellName(const QString &day, int weekday, const QString &dishType)
{
    QString name = QStringLiteral("Dia ") + day;
    if (const QString wd = weekdayAbbrev(weekday); !wd.isEmpty())
        name += QStringLiteral(" - ") + wd;
    return name + QStringLiteral(", ") + dishType;
}

} // namespace fsm
