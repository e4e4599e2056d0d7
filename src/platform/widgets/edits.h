#pragma once
// The module's single-line edits: the masked edit (TMaskEdit), the plain edit with input
// options (TEditPlus) and the number edit (TNumberEdit). Each gives the module's events
// (see controlevents.h) as signals.

#include "platform/widgets/controlevents.h"

#include <QColor>
#include <QLineEdit>
#include <QLocale>

namespace fsm {

// The required-field background (clInfoBk), the inactive colour of display-only fields.
QColor infoBackgroundColor();
void setInfoBackground(QWidget *w, bool on = true);

// An edit mask as the module writes it: "<positions>;<save literals 0|1>;<blank>".
// Position kinds: 0 digit, 9 digit (optional), # digit or sign, L/l letter, A/a letter or
// digit, C/c any character; '>' upper-cases the following positions, '<' lower-cases,
// "<>" ends case conversion, '\' makes the next character a literal; anything else is a
// literal that must appear at its place.
class EditMask {
public:
    EditMask() = default;
    explicit EditMask(const QString &mask);
    bool isEmpty() const { return m_slots.isEmpty(); }
    int length() const { return int(m_slots.size()); }
    QChar blank() const { return m_blank; }
    bool saveLiterals() const { return m_saveLiterals; }
    // Checks a text typed position by position, applies the case conversion and puts in
    // the literals the user skipped (moving *pos along); what lies beyond the mask's
    // length is kept as it stands.
    bool accept(QString &text, int *pos = nullptr) const;
    // The text as the field's value: without blanks at the ends and, unless literals are
    // saved, without the literals.
    QString value(const QString &text) const;
private:
    struct Slot { QChar kind; int caseMode = 0; QChar literal; };  // kind 0: literal
    QList<Slot> m_slots;
    QChar m_blank = QLatin1Char(' ');
    bool m_saveLiterals = false;
};

// TCustomEdit: what the three edits share, the module's events (controlevents.h) as
// signals. changed() is the derived edit's to emit.
class TCustomEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCustomEdit(QWidget *parent = nullptr) : QLineEdit(parent) {}

signals:
    void changed();
    FSM_FOCUS_KEY_SIGNALS
    void clicked();
    void doubleClicked();

protected:
    // The key-down and key-press handlers first; a key they let through goes to typeKey.
    void keyPressEvent(QKeyEvent *e) override;
    // The edit's own handling of a key (QLineEdit's by default).
    virtual void typeKey(QKeyEvent *e);
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
};

// TMaskEdit: input restricted by an edit mask ("9999;0; ", "ccccc;0; ", ">aaaa;0; ").
// The mask limits what the user types (kinds and at most one character per position);
// text set by code is taken as it stands, so a validation may write "00012" into a
// four-position field.
class TMaskEdit : public TCustomEdit {
    Q_OBJECT
    Q_PROPERTY(QString editMask READ editMask WRITE setEditMask)
public:
    explicit TMaskEdit(QWidget *parent = nullptr);
    QString editMask() const { return m_maskText; }
    void setEditMask(const QString &mask);
    const EditMask &mask() const { return m_mask; }
    QString value() const;   // the typed text without blanks

protected:
    void typeKey(QKeyEvent *e) override;
private:
    QString m_maskText;
    EditMask m_mask;
};

// TEditPlus: a plain edit with a maximum length (QLineEdit's maxLength), digits-only and
// upper-case options.
class TEditPlus : public TCustomEdit {
    Q_OBJECT
    Q_PROPERTY(bool digitsOnly READ digitsOnly WRITE setDigitsOnly)
    Q_PROPERTY(bool upperCase READ upperCase WRITE setUpperCase)
public:
    explicit TEditPlus(QWidget *parent = nullptr);
    bool digitsOnly() const { return m_digitsOnly; }
    void setDigitsOnly(bool on);
    bool upperCase() const { return m_upperCase; }
    void setUpperCase(bool on);
    QString value() const { return text().trimmed(); }

private:
    void updateValidator();
    bool m_digitsOnly = false;
    bool m_upperCase = false;
};

// TNumberEdit: a number with a fixed count of decimals. While the user edits it shows the
// bare number (decimal comma, no grouping); otherwise it shows the value in its display
// format ("##0.00%", "#,##0.00000") or, without one, with the decimals and, unless turned
// off, the thousands separator.
class TNumberEdit : public TCustomEdit {
    Q_OBJECT
    Q_PROPERTY(int decimals READ decimals WRITE setDecimals)
    Q_PROPERTY(QString displayFormat READ displayFormat WRITE setDisplayFormat)
    Q_PROPERTY(bool thousandsSeparator READ thousandsSeparator WRITE setThousandsSeparator)
    Q_PROPERTY(double value READ value WRITE setValue)
public:
    explicit TNumberEdit(QWidget *parent = nullptr);
    double value() const;
    void setValue(double v);
    int decimals() const { return m_decimals; }
    void setDecimals(int d);
    QString displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &f);
    bool thousandsSeparator() const { return m_thousands; }
    void setThousandsSeparator(bool on);
    bool isEmpty() const { return text().trimmed().isEmpty(); }
    // The text the field shows when it is not being edited.
    QString displayText(double v) const;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
private:
    double parse(const QString &text, bool *ok = nullptr) const;
    void showValue();
    QString editText(double v) const;
    double m_value = 0;
    int m_decimals = 2;
    QString m_displayFormat;
    bool m_thousands = true;
    bool m_editing = false;
    bool m_updating = false;
};

} // namespace fsm
