#pragma once
// Code pictures: how dish and product codes are shown ("99.99.999999": levels of digits
// separated by points), taken from the context values.

#include <QString>

namespace fsm {

class DataSet;
class TMaskEdit;

enum class PictKind { Prato, Produto };

QString codePicture(PictKind kind);            // the picture in force for the kind
// Number of levels of a picture (groups separated by '.'): "99.99.999999" → 3.
int GetTtNiveis(const QString &picture);
int GetTtNiveis(PictKind kind);
// The code laid out in the picture: "0101000001" → "01.01.000001". A shorter code fills
// the leading levels only ("0101" → "01.01"); a code that already holds the points, or
// that is longer than the picture, is shown as it stands.
QString DBPict(const QString &code, const QString &picture);
QString DBPict(const QString &code, PictKind kind);
// The picture as an edit mask ("99.99.999999;0; ").
QString pictureMask(const QString &picture);
// Gives a dataset field the picture: its edit mask, and a display text laid out in it.
void DBPictObj(DataSet &ds, const QString &field, PictKind kind);
void DBPictObj(TMaskEdit *edit, PictKind kind);

} // namespace fsm
