#pragma once
// Small coroutine helpers. awaitSync runs a coroutine to completion in a
// nested event loop and hands back its result or rethrows its exception; it
// is for the command-line tool and tests: the app itself never blocks on a
// coroutine.
//
// (QCoro::waitFor of QCoro 0.8 drops exceptions, and then never returns.)

#include <QCoroTask>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <exception>
#include <optional>

// Runs the coroutine `step()` makes to its end in a nested event loop and
// rethrows what it threw. `step` lives here until then, so it may capture
// by reference.
template <class Step> void runToEnd(Step step) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await step();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
}

template <class T> T awaitSync(QCoro::Task<T> task) {
    std::optional<T> result;
    runToEnd([&]() -> QCoro::Task<> { result.emplace(co_await task); });
    return std::move(*result);
}

inline void awaitSync(QCoro::Task<> task) {
    runToEnd([&]() -> QCoro::Task<> { co_await task; });
}

// Waits until an object is destroyed (at once when it already is). QCoro's
// signal awaiter queues its resumption on the sender, so it never hears the
// sender's own destroyed(); this one resumes from the event loop instead.
class Destroyed {
public:
    explicit Destroyed(QObject *object) : m_object(object) {}
    bool await_ready() const noexcept { return !m_object; }
    void await_suspend(std::coroutine_handle<> h) {
        QObject::connect(m_object, &QObject::destroyed, [h] { QTimer::singleShot(0, [h] { h.resume(); }); });
    }
    void await_resume() const noexcept {}

private:
    QPointer<QObject> m_object;
};

// Runs a task without waiting for it; its failure is dropped (for work whose
// failure is nobody's concern, such as a command to a disposed engine).
inline void detach(QCoro::Task<> task) {
    auto run = [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (...) {
        }
    };
    run(std::move(task));
}
