#pragma once
// Runs a coroutine to completion in a nested event loop and hands back its
// result or rethrows its exception. For the command-line tool and tests;
// the app itself never blocks on a coroutine.
//
// (QCoro::waitFor of QCoro 0.8 drops exceptions, and then never returns.)

#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>

template <class T> T awaitSync(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<T> result;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

inline void awaitSync(QCoro::Task<> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            co_await task;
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
