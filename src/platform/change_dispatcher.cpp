#include "platform/change_dispatcher.h"

#include "platform/error_guard.h"

#include <QAbstractButton>
#include <QSignalBlocker>
#include <QWidget>

#include <vector>

ChangeDispatcher::ChangeDispatcher(UiServices &services, QWidget *window)
    : services_(services), window_(window) {}

void ChangeDispatcher::bind(QAbstractButton *button, std::function<void()> changeOperation) {
    bindings_.insert(button, Binding{std::move(changeOperation), button->isChecked()});
    // toggled, not clicked: the accessible Toggle action changes the state
    // without a click. In an exclusive group the loser's toggled(false)
    // comes first and is skipped; the gainer's toggled(true) follows with
    // both states final and dispatches the pair.
    QObject::connect(button, &QAbstractButton::toggled, button, [this, button](bool checked) {
        if (!checked && button->autoExclusive()) {
            return;
        }
        guarded(services_, window_, [this, button] { userChanged(button); });
    });
}

QList<QAbstractButton *> ChangeDispatcher::groupOf(QAbstractButton *button) const {
    QList<QAbstractButton *> group;
    QWidget *parent = button->parentWidget();
    if (!button->autoExclusive() || !parent) {
        group.append(button);
        return group;
    }
    const auto siblings = parent->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
    for (QAbstractButton *b : siblings) {
        if (b->autoExclusive()) {
            group.append(b);
        }
    }
    return group;
}

void ChangeDispatcher::dispatchChanges(const QList<QAbstractButton *> &group) {
    // Collect first, so that every state is final and recorded before the
    // first operation runs; losers before gainers.
    std::vector<std::function<void()>> losers, gainers;
    for (QAbstractButton *b : group) {
        auto it = bindings_.find(b);
        if (it == bindings_.end() || it->lastKnown == b->isChecked()) {
            continue;
        }
        it->lastKnown = b->isChecked();
        if (it->operation) {
            (b->isChecked() ? gainers : losers).push_back(it->operation);
        }
    }
    for (auto &op : losers) {
        op();
    }
    for (auto &op : gainers) {
        op();
    }
}

void ChangeDispatcher::userChanged(QAbstractButton *button) {
    dispatchChanges(groupOf(button));
}

namespace {

// Qt refuses to uncheck the checked button of an exclusive group directly.
void uncheck(QAbstractButton *button) {
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}

} // namespace

void ChangeDispatcher::setCheckedNotify(QAbstractButton *button, bool checked) {
    if (button->isChecked() == checked) {
        return;
    }
    const QList<QAbstractButton *> group = groupOf(button);
    {
        std::vector<QSignalBlocker> blockers;
        blockers.reserve(static_cast<std::size_t>(group.size()));
        for (QAbstractButton *b : group) {
            blockers.emplace_back(b);
        }
        if (checked) {
            for (QAbstractButton *b : group) {
                if (b != button && b->isChecked()) {
                    uncheck(b);
                }
            }
            button->setChecked(true);
        } else {
            uncheck(button);
        }
    }
    dispatchChanges(group);
}
