// The one shape of every boundary where the simulator calls the plugin (entry points, flight loops, command
// handlers, object-load completions): nothing may reach the simulator, and what was caught is reported once.
//
//     return GuardedCall(0.0f, [&] { ...; return -1.0f; },
//                        [](const char* chrWhat) { Logger.Error(std::string("...: ") + chrWhat); });
//
// The body runs; if it throws, the handler is called with the exception's what() (a fixed text for
// something that is not a std::exception) and the fallback is returned. Anything the handler throws in turn
// (logging that cannot allocate) is swallowed: by then there is nobody left to tell. A handler that must
// latch an error does so before it logs, so the latch holds even when the logging fails. A boundary with no
// message of its own reports through LogCaughtError, so that nothing is swallowed without a trace.
#pragma once

#include <exception>
#include <utility>

namespace callback_guard_detail {

inline constexpr const char* kNonStandardError = "an exception that is not a std::exception";

template <typename OnError>
void Report(OnError& onError, const char* chrWhat) noexcept {
    try {
        onError(chrWhat);
    } catch (...) {
        // Reporting failed too; the caller still returns its fallback.
    }
}

}  // namespace callback_guard_detail

// The report of a boundary that has no message of its own: where it happened and what was caught.
void LogCaughtError(const char* chrWhere, const char* chrWhat);

// For a callback that returns a value: the body's result, or the fallback after an exception.
template <typename Result, typename Body, typename OnError>
Result GuardedCall(Result fallback, Body&& body, OnError&& onError) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& error) {
        callback_guard_detail::Report(onError, error.what());
    } catch (...) {
        callback_guard_detail::Report(onError, callback_guard_detail::kNonStandardError);
    }
    return fallback;
}

// For a callback that returns nothing.
template <typename Body, typename OnError>
void GuardedCall(Body&& body, OnError&& onError) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& error) {
        callback_guard_detail::Report(onError, error.what());
    } catch (...) {
        callback_guard_detail::Report(onError, callback_guard_detail::kNonStandardError);
    }
}
