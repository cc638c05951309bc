#pragma once
// Timed routines on C++20 coroutines.
//
//   Routine Blink(float seconds) {
//       co_await WaitSeconds(seconds);
//       co_await WaitNextFrame();
//       co_await OtherRoutine();   // runs the other routine to its end, first step at once
//   }
//   component->StartRoutine(Blink(2));
//
// A routine does nothing until started; StartRoutine runs its first step inside the call, up to
// its first wait. Waits resume no earlier than the next frame, in the routine phase after the
// frame's Updates. An exception escaping a routine ends it (and the routines awaiting it, like a
// call stack), and is logged at the exception boundary. Main thread only.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

namespace spire {

class Component;
struct RoutineState;

class Routine {
  public:
    struct promise_type {
        RoutineState* state = nullptr;      // the started routine this frame belongs to
        std::exception_ptr error;           // escaped exception, handed to the awaiting frame
        std::exception_ptr pendingRethrow;  // a child's error to rethrow on resume

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();

    // Awaiting a routine inside another runs it as a nested step of the caller.
    bool await_ready() const noexcept { return !m_handle; }
    void await_suspend(Handle caller);
    void await_resume();

    Handle Release() {
        Handle h = m_handle;
        m_handle = nullptr;
        return h;
    }

  private:
    explicit Routine(Handle handle) : m_handle(handle) {}
    Handle m_handle;
    Handle m_caller;  // set while awaited, to rethrow the child's error into the caller
};

// Handle to a started routine; copying shares it. Empty handles are "already done".
class RoutineHandle {
  public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<RoutineState> state) : m_state(std::move(state)) {}
    bool Done() const;
    void Stop() const;
    const std::shared_ptr<RoutineState>& State() const { return m_state; }

  private:
    std::shared_ptr<RoutineState> m_state;
};

// --- waits ---
struct WaitNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitSeconds {
    double seconds;
    explicit WaitSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> condition;
    explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

// Waits until another started routine has ended.
struct WaitForRoutine {
    RoutineHandle other;
    explicit WaitForRoutine(RoutineHandle h) : other(std::move(h)) {}
    bool await_ready() const noexcept { return other.Done(); }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

// The routine scheduler, one per Engine.
class RoutineScheduler {
  public:
    RoutineScheduler();
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // `owner` may be null for a routine owned by nobody (it ends only when stopped or done).
    RoutineHandle Start(Component* owner, Routine routine);
    // Resumes every routine whose wait is over; called once per frame.
    void ResumeDue(uint64_t frame, double now);
    void StopOwnedBy(const Component* owner);
    void StopAll();
    size_t RunningCount() const;

    // A routine that has run this many steps without yielding a wait in one frame is reported
    // and stopped (guards against `while (true) co_await Nested();` loops that never wait).
    static constexpr int kMaxNestedStepsPerFrame = 100000;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace spire
