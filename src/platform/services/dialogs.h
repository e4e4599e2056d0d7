#pragma once
// The dialogs service: every message box, question and modal screen goes through it, so
// tests can install a scripted one that records what was shown and answers from a queue.

#include <QString>
#include <QStringList>
#include <memory>

class QDialog;

namespace fsm {

enum class MsgKind { Error, Warning, Information, Confirmation };

// Button values as the module expects them.
enum MsgButton { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };
enum MsgButtons { mbOK = 1, mbYesNo = 2, mbYesNoCancel = 4, mbOKCancel = 8 };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Shows a message; for questions answers the button pressed (mrYes = 6).
    virtual int message(MsgKind kind, const QString &text, int buttons = mbOK) = 0;
    virtual void detailError(const QString &summary, const QString &detail) = 0;
    // Shows a modal screen; answers its result (QDialog::Accepted / Rejected).
    virtual int showModal(QDialog &dialog) = 0;
    // Asks where to save a file: suggested is a name (put in the user's documents folder)
    // or a path, filter as QFileDialog takes it ("PDF (*.pdf)"). Empty when cancelled.
    virtual QString saveFileName(const QString &title, const QString &suggested, const QString &filter) = 0;

    static Dialogs &instance();                          // the real one unless replaced
    static void install(std::unique_ptr<Dialogs> d);     // nullptr restores the real one
};

// MessageDlg(text, kind, buttons): answers the button pressed.
int MessageDlg(const QString &text, MsgKind kind, int buttons = mbOK);
void ShowInfo(const QString &text);

// Loads Qt's own texts (buttons, context menus) in the context's language; the real dialogs
// call it before their first box, the host may call it at start.
void installQtTranslations();

} // namespace fsm
