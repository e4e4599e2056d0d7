#pragma once
// The client's help: a short guide of HTML pages shipped as Qt resources, one page per help
// context of a screen, shown in one help window. A module ships its pages under
// ":/help/<module>/" with a map "contextos.txt" (lines "12300100|elaboracao.html"; a page
// may hold several screens, each under an anchor named after its screen code) and an
// "index.html" that opens when a screen has no page.
//
//   fsm::ShowHelp(12300103, QStringLiteral("PLA10113"));   // the page, at the screen's part
//   fsm::ShowHelpFor(QApplication::focusWidget());          // F1: the screen in front

#include <QString>
#include <QUrl>

class QTextBrowser;
class QWidget;

namespace fsm {

// The page of a help context ("qrc:/help/pla10100/elaboracao.html"), or an empty URL when
// no module maps it.
QUrl HelpPage(int context);
// Every context the shipped maps name, with its page.
QList<QPair<int, QUrl>> HelpContexts();
// The first shipped index page (the help's first page when nothing else fits).
QUrl HelpIndex();

// The help context of the screen that holds w (its TScreenBase::helpContext or a
// "helpContext" property on a window), looking up through the windows that opened it;
// 0 when there is none. *screenCode receives that screen's code, when it has one.
int HelpContextOf(const QWidget *w, QString *screenCode = nullptr);

// Opens the help window at the context's page (at the anchor when the page has one of that
// name), or at the index when the context has no page. The window is usable while a modal
// screen runs: it opens as a window of that screen.
void ShowHelp(int context, const QString &anchor = QString());
// F1: the page of the screen that holds w (the active MDI child when w is the main window).
void ShowHelpFor(const QWidget *w);

// F1 anywhere in the application opens the help of the screen in front (ShowHelpFor the
// widget the key was typed in). Installed once; the base screens and the host call it.
void InstallHelpKey();

// The help window, when it is open (tests look at its page).
QTextBrowser *helpBrowser();

} // namespace fsm
