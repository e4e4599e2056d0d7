/*
 * Loads the server's list of cycle days into a dataset and checks typed day numbers against it.
 * The answer is verified first, then the fields are set up and the rows loaded; lookups on a list
 * not yet loaded find nothing. Typed text is padded to the stored length before it is compared.
 */
#include "platform/services/cycledays.h"

#include "platform/services/errors.h"
#include "platform/services/routines.h"

#include <QJsonObject>
#include <QLineEdit>

namespace fsm {

QString CycleWeekdayText(const Value &weekday)
{
    if (weekday.isNull())
        return {};
    return DiaSemana(weekday.toString().left(1));
}

QString CycleWeekdayShort(const Value &weekday)
{
    return CycleWeekdayText(weekday).left(3);
}

void SetupCycleDays(DataSet &ds)
{
    // The fields are defined when either one is missing, so a dataset that has both keeps its own
    // definitions; the weekday text is attached on every call.
    const bool defined = ds.fieldIndex(QLatin1String(kNrCardCiclo)) >= 0
        && ds.fieldIndex(QLatin1String(kNrDiaSemCiclo)) >= 0;
    if (!defined) {
        FieldDef day;
        day.name = QLatin1String(kNrCardCiclo);
        day.type = FieldType::String;
        day.size = kCycleDayLength;
        day.label = QStringLiteral("Nº do Ciclo");
        FieldDef weekday;
        weekday.name = QLatin1String(kNrDiaSemCiclo);
        weekday.type = FieldType::Float;
        weekday.label = QStringLiteral("Dia");
        weekday.displayWidth = 15;
        ds.setFields({day, weekday});
    }
    ds.setGetText(QLatin1String(kNrDiaSemCiclo), &CycleWeekdayText);
}

void LoadCycleDays(DataSet &ds, const QJsonValue &answer)
{
    const QJsonValue data = CheckResultServ(answer, true, 0);
    if (!data.isObject())
        throw UserError(QStringLiteral("O servidor não devolveu a lista dos dias do ciclo."));
    // The packet is read and its fields checked before the dataset is touched, so an answer
    // without them leaves the loaded rows in place.
    const Packet packet = Packet::fromJson(data.toObject());
    if (packet.fieldIndex(QLatin1String(kNrCardCiclo)) < 0 || packet.fieldIndex(QLatin1String(kNrDiaSemCiclo)) < 0)
        throw UserError(QStringLiteral("A lista dos dias do ciclo devolvida pelo servidor não tem os campos %1 e %2.")
                            .arg(QLatin1String(kNrCardCiclo), QLatin1String(kNrDiaSemCiclo)));
    SetupCycleDays(ds);
    ds.loadPacket(packet);
}

QString NormalizeCycleDay(const QString &text)
{
    return Ajusta(text, kCycleDayLength);
}

bool LocateCycleDay(DataSet &ds, const QString &day)
{
    if (!ds.active() || day.isEmpty())
        return false;
    return ds.locate(QLatin1String(kNrCardCiclo), {day});
}

bool CheckCycleDay(QLineEdit *edit, DataSet &ds)
{
    const QString day = NormalizeCycleDay(edit->text());
    // Written back only when it differs, because setText moves the cursor and clears the selection
    // and the undo history.
    if (edit->text() != day)
        edit->setText(day);
    return LocateCycleDay(ds, day);
}

int CycleDayNumber(const QString &day)
{
    bool ok = false;
    // Read in base 10, so "010" is ten and not an octal eight; "1a" fails and gives 0.
    const int n = day.trimmed().toInt(&ok);
    return ok ? n : 0;
}

int CycleLastDay(const DataSet &ds)
{
    return ds.active() ? ds.recordCount() : 0;
}

} // namespace fsm
