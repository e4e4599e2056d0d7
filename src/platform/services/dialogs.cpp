/*
 * Puts message boxes, error details, modal dialogs and the save-file chooser behind one
 * replaceable object. MessageDlg and ShowInfo go through Dialogs::instance(), which answers the
 * object given to Dialogs::install or, without one, the built-in version made of Qt boxes. The
 * built-in version loads translations for Qt's own texts on first need. Without a QApplication its
 * messages go to the log and a fixed answer comes back.
 */
#include "platform/services/dialogs.h"

#include "platform/services/context.h"

#include <QApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>
#include <QDebug>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QPushButton>

namespace fsm {

namespace {

QString titleOf(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Error: return QStringLiteral("Erro");
    case MsgKind::Warning: return QStringLiteral("Atenção");
    case MsgKind::Information: return QStringLiteral("Informação");
    case MsgKind::Confirmation: return QStringLiteral("Confirmação");
    }
    return {};
}

QMessageBox::Icon iconOf(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Error: return QMessageBox::Critical;
    case MsgKind::Warning: return QMessageBox::Warning;
    case MsgKind::Information: return QMessageBox::Information;
    case MsgKind::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The modal widget is asked first, so that a box opened from a modal dialog belongs to that dialog
// and not to the window under it. Null when the application has no active window; the box then has
// no parent.
QWidget *dialogParent()
{
    QWidget *w = QApplication::activeModalWidget();
    if (!w)
        w = QApplication::activeWindow();
    return w;
}

// The message boxes of the module, with the Portuguese button texts the users know.
class MessageBoxDialogs : public Dialogs {
public:
    int message(MsgKind kind, const QString &text, int buttons) override
    {
        installQtTranslations();
        // With nobody to ask, a question is answered mrCancel, mbYesNo included, so only mrYes or
        // mrOk means consent.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            qWarning().noquote() << titleOf(kind) << ":" << text;
            return buttons == mbOK ? mrOk : mrCancel;
        }
        QMessageBox box(iconOf(kind), titleOf(kind), text, QMessageBox::NoButton, dialogParent());
        // Pairs each button with its result code. Buttons added by caption have no standard code,
        // so the value of exec() cannot tell which one was pressed.
        struct B { QPushButton *button; int result; };
        QList<B> list;
        auto add = [&](const QString &caption, QMessageBox::ButtonRole role, int result) {
            QPushButton *b = box.addButton(caption, role);
            list.append({b, result});
            return b;
        };
        QPushButton *def = nullptr;
        QPushButton *esc = nullptr;
        switch (buttons) {
        case mbYesNo:
            def = add(QStringLiteral("Sim"), QMessageBox::YesRole, mrYes);
            esc = add(QStringLiteral("Não"), QMessageBox::NoRole, mrNo);
            break;
        case mbYesNoCancel:
            def = add(QStringLiteral("Sim"), QMessageBox::YesRole, mrYes);
            add(QStringLiteral("Não"), QMessageBox::NoRole, mrNo);
            esc = add(QStringLiteral("Cancelar"), QMessageBox::RejectRole, mrCancel);
            break;
        case mbOKCancel:
            def = add(QStringLiteral("OK"), QMessageBox::AcceptRole, mrOk);
            esc = add(QStringLiteral("Cancelar"), QMessageBox::RejectRole, mrCancel);
            break;
        default:
            // The single OK is both default and escape button, so closing the box with Esc also
            // gives mrOk.
            def = esc = add(QStringLiteral("OK"), QMessageBox::AcceptRole, mrOk);
            break;
        }
        // Enter takes the default button; Esc and the window's close button take the escape one.
        box.setDefaultButton(def);
        box.setEscapeButton(esc);
        box.exec();
        for (const B &b : list)
            if (box.clickedButton() == b.button)
                return b.result;
        // Reached when the box ended without a click on a listed button; for the named button sets
        // the result is that of the escape button.
        return buttons == mbOK ? mrOk : (buttons == mbYesNo ? mrNo : mrCancel);
    }

    void detailError(const QString &summary, const QString &detail) override
    {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            qWarning().noquote() << "Erro:" << summary << detail;
            return;
        }
        // Must run before the box is built: setDetailedText makes Qt add its own details button,
        // whose caption comes from the translator.
        installQtTranslations();
        QMessageBox box(QMessageBox::Critical, titleOf(MsgKind::Error), summary, QMessageBox::NoButton,
                        dialogParent());
        box.setDetailedText(detail);
        QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        box.exec();
    }

    int showModal(QDialog &dialog) override { return dialog.exec(); }

    QString saveFileName(const QString &title, const QString &suggested, const QString &filter) override
    {
        installQtTranslations();
        QString path = suggested;
        // A bare name such as "menu.pdf" is suggested inside the user's documents folder; an
        // absolute path stays as given. The chooser returns an empty string when the user cancels.
        if (QFileInfo(path).isRelative())
            path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/') + path;
        return QFileDialog::getSaveFileName(dialogParent(), title, path, filter);
    }
};

// Qt's own texts (the details button, context menus) in the user's language when Qt's
// translation is missing on the machine.
class FallbackTranslator : public QTranslator {
public:
    // QTranslator counts as empty while no translation file is loaded; the override tells Qt that
    // this one has texts, since they are held in code.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        static const QHash<QByteArray, QString> texts{
            {"QMessageBox|Show Details...", QStringLiteral("Mostrar detalhes...")},
            {"QMessageBox|Hide Details...", QStringLiteral("Ocultar detalhes...")},
            {"QWidgetTextControl|&Copy", QStringLiteral("&Copiar")},
            {"QWidgetTextControl|Select All", QStringLiteral("Selecionar tudo")},
            {"QLineEdit|&Undo", QStringLiteral("&Desfazer")},
            {"QLineEdit|&Redo", QStringLiteral("&Refazer")},
            {"QLineEdit|Cu&t", QStringLiteral("Recor&tar")},
            {"QLineEdit|&Copy", QStringLiteral("&Copiar")},
            {"QLineEdit|&Paste", QStringLiteral("Co&lar")},
            {"QLineEdit|Delete", QStringLiteral("Excluir")},
            {"QLineEdit|Select All", QStringLiteral("Selecionar tudo")},
        };
        // The key joins context and source, so "QLineEdit" and "&Copy" look up "QLineEdit|&Copy"
        // and give "&Copiar". A text not in the table gives a null string, which makes Qt try the
        // next translator and finally show the source text.
        return texts.value(QByteArray(context) + '|' + source);
    }
};

std::unique_ptr<Dialogs> &installed()
{
    static std::unique_ptr<Dialogs> d;
    return d;
}

} // namespace

// Installs at most one translator per process. A call made before the application object exists
// leaves the flag unset, so a later call can still do the work.
void installQtTranslations()
{
    static bool done = false;
    if (done || !QCoreApplication::instance())
        return;
    done = true;
    // The locale is read once, so it must be set in the context before the first dialog; later
    // changes do not reach Qt's texts.
    const QLocale locale = context().locale;
    auto *qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
        return;
    }
    // Qt's own file was not found. The built-in table covers Portuguese; other languages keep Qt's
    // source texts.
    delete qt;
    if (locale.language() == QLocale::Portuguese)
        QCoreApplication::installTranslator(new FallbackTranslator);
}

Dialogs &Dialogs::instance()
{
    if (installed())
        return *installed();
    static MessageBoxDialogs real;
    return real;
}

// Destroys the object installed before, so a reference from instance() must not be kept across
// this call. A null pointer brings the built-in boxes back.
void Dialogs::install(std::unique_ptr<Dialogs> d)
{
    installed() = std::move(d);
}

int MessageDlg(const QString &text, MsgKind kind, int buttons)
{
    return Dialogs::instance().message(kind, text, buttons);
}

void ShowInfo(const QString &text)
{
    Dialogs::instance().message(MsgKind::Information, text, mbOK);
}

} // namespace fsm
