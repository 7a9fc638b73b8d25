#pragma once

#include <exception>
#include <utility>

// The default error handler: shows the failure in the error box and lets the
// program go on. Every event handler runs through it.
void reportError(const std::exception &error);

// Runs f; a raised error is reported and false returned.
template<typename F> bool runGuarded(F &&f)
{
    try {
        std::forward<F>(f)();
        return true;
    } catch (const std::exception &error) {
        reportError(error);
        return false;
    }
}

// Wraps a handler for connect(): whatever the signal carries is dropped.
template<typename F> auto guarded(F f)
{
    return [f = std::move(f)](auto &&...) { runGuarded(f); };
}
