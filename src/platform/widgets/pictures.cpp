/*
 * Lays out dish and product codes in a picture of digit places and points. codePicture takes the
 * picture for a kind from the context, and the PictKind overloads hand it to the QString ones.
 * DBPictObj applies the same picture as an edit mask and, for a dataset field, as display layout
 * too.
 */
#include "platform/widgets/pictures.h"

#include "platform/services/context.h"
#include "core/dataset.h"
#include "platform/widgets/edits.h"

namespace fsm {

QString codePicture(PictKind kind)
{
    return kind == PictKind::Prato ? context().DishCodePicture : context().ProductCodePicture;
}

int GetTtNiveis(const QString &picture)
{
    if (picture.trimmed().isEmpty())
        return 0;
    return int(picture.split(QLatin1Char('.'), Qt::SkipEmptyParts).size());
}

int GetTtNiveis(PictKind kind)
{
    return GetTtNiveis(codePicture(kind));
}

QString DBPict(const QString &code, const QString &picture)
{
    const QString c = code.trimmed();
    if (c.isEmpty() || picture.isEmpty() || c.contains(QLatin1Char('.')))
        return c;
    int places = 0;
    for (QChar p : picture)
        if (p != QLatin1Char('.'))
            ++places;
    if (c.size() > places)
        return c;
    QString out;
    int i = 0;
    // The length check comes before a point is added, so a short code gets no trailing one: "0101"
    // in "99.99.999999" stops at the second point as "01.01".
    for (QChar p : picture) {
        if (i >= c.size())
            break;
        if (p == QLatin1Char('.')) {
            out.append(p);
            continue;
        }
        out.append(c.at(i++));
    }
    if (out.endsWith(QLatin1Char('.')))
        out.chop(1);
    return out;
}

QString DBPict(const QString &code, PictKind kind)
{
    return DBPict(code, codePicture(kind));
}

QString pictureMask(const QString &picture)
{
    return picture.isEmpty() ? QString() : picture + QStringLiteral(";0; ");
}

void DBPictObj(DataSet &ds, const QString &field, PictKind kind)
{
    const QString picture = codePicture(kind);
    ds.fieldDef(field).editMask = pictureMask(picture);
    // The lambda keeps its own copy of the picture, so a later change in the context needs another
    // call.
    ds.setGetText(field, [picture](const Value &v) { return DBPict(v.toString(), picture); });
}

void DBPictObj(TMaskEdit *edit, PictKind kind)
{
    if (edit)
        edit->setEditMask(pictureMask(codePicture(kind)));
}

} // namespace fsm
