#pragma once
// Named timers for the player screens and the ads layer. The screens' logic
// arms and cancels them by name; the app runs them on QTimers, tests on a
// manual clock that they move forward themselves.

#include <QHash>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

#include "core/export.h"

class MIRAVO_EXPORT PlayerTimers {
public:
    virtual ~PlayerTimers() = default;
    // (Re)arms the timer `id`: `fire` runs once after `after`, or every
    // `after` when periodic. Re-arming replaces the previous arming.
    virtual void start(int id, std::chrono::milliseconds after, std::function<void()> fire,
                       bool periodic = false) = 0;
    virtual void cancel(int id) = 0;
    virtual bool isActive(int id) const = 0;
    void cancelAll(std::initializer_list<int> ids) {
        for (int id : ids)
            cancel(id);
    }
};

// QTimer-backed timers, owned by (and dying with) their QObject parent.
class MIRAVO_EXPORT QtPlayerTimers : public QObject, public PlayerTimers {
public:
    using QObject::QObject;
    ~QtPlayerTimers() override;
    void start(int id, std::chrono::milliseconds after, std::function<void()> fire,
               bool periodic = false) override;
    void cancel(int id) override;
    bool isActive(int id) const override;

private:
    QHash<int, QTimer *> m_timers;
};
