#pragma once
// The platform's search button; until it is part of the platform, a button that runs the
// before-search event only, so the rest of the screen builds and runs.

#if __has_include("platform/searchbutton.h")
#include "platform/searchbutton.h"
#else
#include "core/dataset.h"
#include <QToolButton>

namespace fsm {

class TBtnPesquisa : public QToolButton {
    Q_OBJECT
public:
    explicit TBtnPesquisa(QWidget *parent = nullptr) : QToolButton(parent)
    {
        setText(QStringLiteral("…"));
        setFocusPolicy(Qt::NoFocus);
        connect(this, &QToolButton::clicked, this, [this] { emit beforeSearch(); });
    }
    void setup(QWidget *, const QString &title, DataSet *, const QString &) { setToolTip(title); }
signals:
    void beforeSearch();
    void afterSearch();
};

} // namespace fsm
#endif
