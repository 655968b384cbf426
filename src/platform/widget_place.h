#pragma once
// Placing controls at the layout's pixel positions, under the layout's names.
// Shared by the window and its panels, so that every control is named,
// placed and given its accessible name the same way.

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>

namespace widget_place {

// The layout gives group-box children relative to the box's client area,
// which lies inside the frame (2 px) and below the title (23 px).
constexpr int GroupClientLeft = 2;
constexpr int GroupClientTop = 23;

template <class W> W *place(W *w, const char *name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

template <class W>
W *placeInGroup(W *w, const char *name, int left, int top, int width, int height) {
    return place(w, name, GroupClientLeft + left, GroupClientTop + top, width, height);
}

/// A text area (one of ours, or a plain one). Tab and Shift+Tab move the focus on, as from any
/// other control, instead of typing a tab.
template <class M> M *setUpMemo(M *memo, const char *accessibleName) {
    memo->setAccessibleName(QString::fromUtf8(accessibleName));
    memo->setTabChangesFocus(true);
    return memo;
}

inline QPlainTextEdit *newMemo(QWidget *parent, const char *accessibleName) {
    return setUpMemo(new QPlainTextEdit(parent), accessibleName);
}

inline QPushButton *newButton(QWidget *parent, const char *caption) {
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setAccessibleName(b->text());
    return b;
}

inline QRadioButton *newRadio(QWidget *parent, const char *caption) {
    auto *b = new QRadioButton(QString::fromUtf8(caption), parent);
    b->setAccessibleName(b->text());
    return b;
}

} // namespace widget_place
