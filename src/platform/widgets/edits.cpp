/*
 * Implements line edits for plain, masked and numeric typing on a common base. A key goes from
 * keyPressEvent() through dispatchKeyEvents() to typeKey() and on to QLineEdit, where the
 * installed validator can rewrite or refuse the new text. A mask is parsed once into slots, which
 * accept() uses to check and complete the text and value() uses to take the literals out again.
 * The number edit keeps its value in m_value and has two forms of text: formatted at rest, and
 * plain digits while m_editing is set.
 */
#include "platform/widgets/edits.h"

#include "platform/services/context.h"
#include "platform/widgets/controlevents.h"
#include "platform/services/formatting.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QValidator>
#include <cmath>

namespace fsm {

// Each callback may set its flag to stop the key. keyDown is called for whatever key comes in;
// keyPress gets just those that carry text without Ctrl, Alt or Meta, and not after keyDown has
// consumed the key. Both must hold a function, since calling an empty std::function throws.
bool dispatchControlKey(QKeyEvent *e, const std::function<void(QKeyEvent *, bool &)> &keyDown,
                        const std::function<void(QKeyEvent *, bool &)> &keyPress)
{
    bool consume = false;
    keyDown(e, consume);
    if (consume) {
        e->accept();
        return true;
    }
    if (!e->text().isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        bool drop = false;
        keyPress(e, drop);
        if (drop) {
            e->accept();
            return true;
        }
    }
    return false;
}

QColor infoBackgroundColor()
{
    return QColor(0xFF, 0xFF, 0xE1);
}

void setInfoBackground(QWidget *w, bool on)
{
    // Only Base is touched. Switching off puts back a default colour, not the one the widget had
    // before.
    QPalette p = w->palette();
    if (on)
        p.setColor(QPalette::Base, infoBackgroundColor());
    else
        p.setColor(QPalette::Base, w->style() ? QPalette().color(QPalette::Base) : Qt::white);
    w->setPalette(p);
}

// --- EditMask

EditMask::EditMask(const QString &mask)
{
    // The form is positions;save;blank. ">LL-00;1;_" gives five slots, two upper-case letters, a
    // literal dash and two digits, with literals saved and _ as the blank.
    QStringList parts = mask.split(QLatin1Char(';'));
    // A ';' inside the positions is not used by the module's masks; the last two parts are
    // the options when present.
    QString positions = parts.value(0);
    if (parts.size() >= 2)
        m_saveLiterals = parts.value(1).trimmed() == QLatin1String("1");
    if (parts.size() >= 3 && !parts.value(2).isEmpty())
        m_blank = parts.value(2).at(0);
    int caseMode = 0;  // 1 upper, -1 lower
    for (int i = 0; i < positions.size(); ++i) {
        const QChar c = positions.at(i);
        if (c == QLatin1Char('>')) {
            caseMode = 1;
            continue;
        }
        if (c == QLatin1Char('<')) {
            if (i + 1 < positions.size() && positions.at(i + 1) == QLatin1Char('>')) {
                ++i;
                caseMode = 0;
            } else {
                caseMode = -1;
            }
            continue;
        }
        Slot s;
        s.caseMode = caseMode;
        if (c == QLatin1Char('\\') && i + 1 < positions.size()) {
            s.literal = positions.at(++i);
        } else if (QStringLiteral("09#LlAaCc").contains(c)) {
            s.kind = c;
        } else {
            s.literal = c;
        }
        m_slots.append(s);
    }
}

// Fits text to the slots from left to right and answers false at the first character a slot
// refuses, leaving text as it was. A text shorter than the mask is accepted, as it must be while
// it is being typed.
bool EditMask::accept(QString &text, int *pos) const
{
    if (m_slots.isEmpty())
        return true;
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        // Typing over a literal position puts the literal in first ("0101" → "01.01").
        while (out.size() < m_slots.size() && m_slots.at(out.size()).kind.isNull()
               && c != m_slots.at(out.size()).literal) {
            out.append(m_slots.at(out.size()).literal);
            // Mask 00.00 and text "010" with the cursor at 3: the dot goes in before index 2, so
            // the cursor moves to 4 and stays behind the last digit.
            if (pos && *pos > i)
                ++*pos;
        }
        if (out.size() >= m_slots.size()) {
            // Beyond the mask: only text set by code gets here (typing is held to the
            // mask's length by the edit), and it is kept as it stands.
            out.append(text.mid(i));
            break;
        }
        const Slot &s = m_slots.at(out.size());
        if (s.kind.isNull()) {
            out.append(c);
            continue;
        }
        if (s.caseMode > 0)
            c = c.toUpper();
        else if (s.caseMode < 0)
            c = c.toLower();
        bool ok = false;
        // 0 and 9 take the same characters, as do L and l, or A and a; C and c take whatever
        // prints.
        switch (s.kind.unicode()) {
        case '0': case '9': ok = c.isDigit(); break;
        case '#': ok = c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-'); break;
        case 'L': case 'l': ok = c.isLetter(); break;
        case 'A': case 'a': ok = c.isLetterOrNumber(); break;
        default: ok = c.isPrint(); break;
        }
        if (!ok)
            return false;
        out.append(c);
    }
    text = out;
    return true;
}

QString EditMask::value(const QString &text) const
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        // accept() has put the literals in place, so a text index is a slot index: with mask 00.00
        // the text "01.01" yields "0101" unless literals are saved. Characters past the mask are
        // kept.
        const bool literal = i < m_slots.size() && m_slots.at(i).kind.isNull();
        if (literal && !m_saveLiterals)
            continue;
        out.append(text.at(i));
    }
    // A space as blank is not removed everywhere, since spaces inside the text may be content; the
    // trim takes those at the ends.
    if (m_blank != QLatin1Char(' '))
        out.remove(m_blank);
    return out.trimmed();
}

namespace {

class MaskValidator : public QValidator {
public:
    MaskValidator(const EditMask *mask, QObject *parent) : QValidator(parent), m_mask(mask) {}
    State validate(QString &input, int &pos) const override
    {
        return m_mask->accept(input, &pos) ? Acceptable : Invalid;
    }
private:
    const EditMask *m_mask;
};

class PlusValidator : public QValidator {
public:
    PlusValidator(bool digits, bool upper, QObject *parent) : QValidator(parent), m_digits(digits), m_upper(upper) {}
    State validate(QString &input, int &) const override
    {
        if (m_upper)
            input = input.toUpper();
        if (m_digits)
            for (QChar c : input)
                if (!c.isDigit())
                    return Invalid;
        return Acceptable;
    }
private:
    bool m_digits, m_upper;
};

} // namespace

// --- TCustomEdit

void TCustomEdit::keyPressEvent(QKeyEvent *e)
{
    // typeKey() is the step a subclass can replace: TMaskEdit limits the length there, after the
    // key signals have had their turn.
    if (!dispatchKeyEvents(this, e))
        typeKey(e);
}

void TCustomEdit::typeKey(QKeyEvent *e)
{
    QLineEdit::keyPressEvent(e);
}

void TCustomEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    emitEntered(this, e);
}

void TCustomEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    emitExited(this, e);
}

void TCustomEdit::mouseReleaseEvent(QMouseEvent *e)
{
    QLineEdit::mouseReleaseEvent(e);
    if (rect().contains(e->position().toPoint()))
        emit clicked();
}

void TCustomEdit::mouseDoubleClickEvent(QMouseEvent *e)
{
    QLineEdit::mouseDoubleClickEvent(e);
    emit doubleClicked();
}

// --- TMaskEdit

void TMaskEdit::typeKey(QKeyEvent *e)
{
    // Typing never makes the text longer than the mask (text set by code may be).
    const QString t = e->text();
    if (!m_mask.isEmpty() && !t.isEmpty() && t.at(0).isPrint()
        && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // The key replaces the selection. With five slots and five characters a sixth is dropped,
        // but with two selected 5 - 2 + 1 = 4 passes.
        const int after = int(text().size() - selectedText().size() + t.size());
        if (after > m_mask.length() && after > text().size() - selectedText().size()) {
            e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

TMaskEdit::TMaskEdit(QWidget *parent) : TCustomEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &TMaskEdit::changed);
}

void TMaskEdit::setEditMask(const QString &mask)
{
    m_maskText = mask;
    m_mask = EditMask(mask);
    setValidator(m_mask.isEmpty() ? nullptr : new MaskValidator(&m_mask, this));
}

QString TMaskEdit::value() const
{
    return m_mask.value(text());
}


// --- TEditPlus

TEditPlus::TEditPlus(QWidget *parent) : TCustomEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &TEditPlus::changed);
}

void TEditPlus::setDigitsOnly(bool on)
{
    m_digitsOnly = on;
    updateValidator();
}

void TEditPlus::setUpperCase(bool on)
{
    m_upperCase = on;
    updateValidator();
}

void TEditPlus::updateValidator()
{
    // The validator copies both flags, so a change of either needs a new one.
    setValidator((m_digitsOnly || m_upperCase) ? new PlusValidator(m_digitsOnly, m_upperCase, this) : nullptr);
}


// --- TNumberEdit

namespace {

class NumberValidator : public QValidator {
public:
    NumberValidator(const TNumberEdit *edit) : QValidator(const_cast<TNumberEdit *>(edit)), m_edit(edit) {}
    State validate(QString &input, int &pos) const override
    {
        const QLocale loc = context().locale;
        const QChar dec = loc.decimalPoint().at(0);
        // The keypad's point types the decimal separator.
        if (dec != QLatin1Char('.'))
            input.replace(QLatin1Char('.'), dec);
        // Stays -1 until the separator is seen, then counts the digits after it. With two decimals
        // "12,34" ends at 2, and a further digit makes 3 and is refused.
        int decimals = -1;
        for (int i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if (c == QLatin1Char('-') && i == 0)
                continue;
            if (c == dec) {
                if (decimals >= 0 || m_edit->decimals() == 0)
                    return Invalid;
                decimals = 0;
                continue;
            }
            if (!c.isDigit())
                return Invalid;
            if (decimals >= 0 && ++decimals > m_edit->decimals())
                return Invalid;
        }
        Q_UNUSED(pos);
        // An empty text or a lone minus passes too, as typing needs; parse() reads both as 0.
        return Acceptable;
    }
private:
    const TNumberEdit *m_edit;
};

} // namespace

TNumberEdit::TNumberEdit(QWidget *parent) : TCustomEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new NumberValidator(this));
    // showValue() changes the text under m_updating without a signal; setValue() compares the
    // texts and emits changed() itself.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!m_updating)
            emit changed();
    });
    showValue();
}

double TNumberEdit::parse(const QString &text, bool *ok) const
{
    const QLocale loc = context().locale;
    QString t = text.trimmed();
    t.remove(loc.groupSeparator());
    if (t.isEmpty() || t == QLatin1String("-")) {
        if (ok) *ok = true;
        return 0;
    }
    bool good = false;
    double v = loc.toDouble(t, &good);
    if (ok) *ok = good;
    return good ? v : 0;
}

double TNumberEdit::value() const
{
    // The text is the truth while the user edits it.
    if (m_editing) {
        bool ok = false;
        const double v = parse(text(), &ok);
        return ok ? v : m_value;
    }
    return m_value;
}

void TNumberEdit::setValue(double v)
{
    // With two decimals 1.256 becomes 126 / 100 = 1.26. Going from 1 to 1.004 stores 1 again, the
    // text does not change and changed() is not emitted.
    const double factor = std::pow(10.0, m_decimals);
    const QString before = text();
    m_value = std::round(v * factor) / factor;
    showValue();
    if (text() != before)
        emit changed();
}

void TNumberEdit::setDecimals(int d)
{
    m_decimals = qBound(0, d, 10);
    showValue();
}

void TNumberEdit::setDisplayFormat(const QString &f)
{
    m_displayFormat = f;
    showValue();
}

void TNumberEdit::setThousandsSeparator(bool on)
{
    m_thousands = on;
    showValue();
}

QString TNumberEdit::editText(double v) const
{
    // Grouping is taken out because the validator refuses it in typed text: with two decimals and
    // a decimal comma 1234.5 becomes "1234,50".
    return context().locale.toString(v, 'f', m_decimals).remove(context().locale.groupSeparator());
}

QString TNumberEdit::displayText(double v) const
{
    // A display format overrides both other settings. Without one, thousands and two decimals
    // build "#,##0.00".
    if (!m_displayFormat.isEmpty())
        return formatFloat(v, m_displayFormat, context().locale);
    QString pic = m_thousands ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (m_decimals > 0)
        pic += QLatin1Char('.') + QString(m_decimals, QLatin1Char('0'));
    return formatFloat(v, pic, context().locale);
}

void TNumberEdit::showValue()
{
    m_updating = true;
    setText(m_editing ? editText(m_value) : displayText(m_value));
    m_updating = false;
}

void TNumberEdit::focusInEvent(QFocusEvent *e)
{
    // QLineEdit is called directly, not TCustomEdit, whose handler would call emitEntered() a
    // first time before the text has been switched to its editing form.
    QLineEdit::focusInEvent(e);
    if (!isReadOnly() && !m_editing) {
        m_editing = true;
        showValue();
        selectAll();
    }
    emitEntered(this, e);
}

void TNumberEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    // A loss of focus that isExitReason() does not count as leaving keeps the editing text.
    if (m_editing && isExitReason(e->reason())) {
        bool ok = false;
        // Parsed before showValue() overwrites the text; unreadable text brings the old value
        // back.
        const double v = parse(text(), &ok);
        m_editing = false;
        if (ok) {
            const double factor = std::pow(10.0, m_decimals);
            m_value = std::round(v * factor) / factor;
        }
        showValue();
    }
    emitExited(this, e);
}

void TNumberEdit::keyPressEvent(QKeyEvent *e)
{
    // Covers an edit that has the focus but is not yet editing, for instance one that was
    // read-only when the focus came. All is selected, so the typed character replaces the old
    // number.
    if (!m_editing && !isReadOnly() && !e->text().isEmpty()) {
        m_editing = true;
        showValue();
        selectAll();
    }
    TCustomEdit::keyPressEvent(e);
}

} // namespace fsm
