/*
 * Runs coroutines cooperatively, one frame step at a time, on behalf of optional owner components.
 * Start runs a routine at once up to its first wait; ResumeDue, called with the frame number and
 * time, continues those whose wait is over. Awaiting a wait object records the kind of wait in the
 * shared RoutineState, while awaiting another Routine pushes its frame on the same stack. RunSteps
 * drives that stack, returning to the caller when a nested routine ends and passing its exception
 * along. A handle shares the state, so it can still be queried after the scheduler has dropped the
 * routine.
 */
#include "engine/core/routine.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/debug.h"
#include "engine/core/time.h"

namespace spire {

// One started routine: a stack of coroutine frames (the routine and the nested routines it
// awaits) and the wait its top frame is in.
struct RoutineState {
    enum class Wait { Running, Nested, NextFrame, Seconds, Until, Other };

    // The outermost routine is at the front and the one to resume at the back. The frames on the
    // stack are owned by this state.
    std::vector<Routine::Handle> stack;
    std::weak_ptr<Component> owner;
    // Used only for comparison, never dereferenced. It also tells a routine without an owner from
    // one whose owner has gone, as the weak pointer is expired in both cases.
    const Component* ownerRaw = nullptr;
    Wait wait = Wait::Running;
    uint64_t suspendFrame = 0;
    double resumeAt = 0;
    std::function<bool()> until;
    RoutineHandle other;
    bool running = false;
    // A request to end, which may come while the routine is running; done is set once the frames
    // are gone.
    bool stopped = false;
    bool done = false;

    // Works from the innermost frame outwards, so a nested routine is destroyed before the caller
    // awaiting it.
    void DestroyFrames() {
        while (!stack.empty()) {
            stack.back().destroy();
            stack.pop_back();
        }
    }
    ~RoutineState() { DestroyFrames(); }
};

namespace {

RoutineState* StateOf(Routine::Handle h) {
    return h.promise().state;
}

void Suspend(Routine::Handle h, RoutineState::Wait wait) {
    RoutineState* state = StateOf(h);
    state->wait = wait;
    state->suspendFrame = Time::FrameCount();
}

// Runs the routine's top frame until it waits, resuming callers of nested routines that end.
void RunSteps(RoutineState& state) {
    state.running = true;
    int steps = 0;
    while (!state.stack.empty() && !state.stopped) {
        // Counts each resume, both into a nested routine and back to its caller, so a loop of
        // nested routines that never wait can't hang the frame.
        if (++steps > RoutineScheduler::kMaxNestedStepsPerFrame) {
            Debug::LogError("routine stopped: it ran " +
                            std::to_string(RoutineScheduler::kMaxNestedStepsPerFrame) +
                            " steps in one frame without waiting");
            state.stopped = true;
            break;
        }
        Routine::Handle top = state.stack.back();
        // Reset first, because an awaiter reached during the resume records the new wait here.
        state.wait = RoutineState::Wait::Running;
        top.resume();
        if (top.done()) {
            // The exception is stored in the promise, which is part of the frame, so it must be
            // copied out before the frame is destroyed.
            std::exception_ptr error = top.promise().error;
            top.destroy();
            state.stack.pop_back();
            if (error) {
                if (state.stack.empty()) {
                    LogException("routine", error);
                    break;
                }
                // Handed to the caller, whose await_resume throws it at the co_await, where the
                // caller can catch it.
                state.stack.back().promise().pendingRethrow = error;
            }
            continue;  // the caller goes on at once
        }
        if (state.wait == RoutineState::Wait::Nested) continue;  // run the nested first step
        break;
    }
    state.running = false;
    // A Stop made from inside the routine only sets the flag; its frames can be destroyed here, as
    // none is executing any more.
    if (state.stopped) state.DestroyFrames();
    if (state.stack.empty()) state.done = true;
}

bool IsDue(RoutineState& state, uint64_t frame, double now) {
    // A wait is never over in the frame it began, so waiting for zero seconds still lasts until
    // the next frame.
    if (frame <= state.suspendFrame) return false;
    switch (state.wait) {
        case RoutineState::Wait::NextFrame:
            return true;
        case RoutineState::Wait::Seconds:
            return now >= state.resumeAt;
        case RoutineState::Wait::Until:
            return state.until();
        case RoutineState::Wait::Other:
            return state.other.Done();
        default:
            return false;
    }
}

}  // namespace

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (m_handle) m_handle.destroy();
        m_handle = other.m_handle;
        other.m_handle = nullptr;
    }
    return *this;
}

Routine::~Routine() {
    if (m_handle) m_handle.destroy();
}

void Routine::await_suspend(Handle caller) {
    RoutineState* state = StateOf(caller);
    m_caller = caller;
    m_handle.promise().state = state;
    state->stack.push_back(m_handle);  // the state owns the frame from here on
    // Cleared so that the destructor of this Routine doesn't destroy a frame the stack now owns.
    m_handle = nullptr;
    state->wait = RoutineState::Wait::Nested;
}

void Routine::await_resume() {
    if (!m_caller) return;
    // The exchange empties the slot, so the same exception isn't thrown again at a later co_await.
    if (std::exception_ptr error = std::exchange(m_caller.promise().pendingRethrow, nullptr))
        std::rethrow_exception(error);
}

bool RoutineHandle::Done() const {
    return !m_state || m_state->done || m_state->stopped;
}

void RoutineHandle::Stop() const {
    if (!m_state || m_state->done) return;
    m_state->stopped = true;
    // Destroying a frame while it executes is undefined behaviour, so a running routine is left
    // for RunSteps to clean up.
    if (!m_state->running) {
        m_state->DestroyFrames();
        m_state->done = true;
    }
}

void WaitNextFrame::await_suspend(Routine::Handle h) const {
    Suspend(h, RoutineState::Wait::NextFrame);
}

void WaitSeconds::await_suspend(Routine::Handle h) const {
    Suspend(h, RoutineState::Wait::Seconds);
    StateOf(h)->resumeAt = Time::TimeSinceStart() + seconds;
}

void WaitUntil::await_suspend(Routine::Handle h) {
    Suspend(h, RoutineState::Wait::Until);
    StateOf(h)->until = std::move(condition);
}

void WaitForRoutine::await_suspend(Routine::Handle h) {
    Suspend(h, RoutineState::Wait::Other);
    StateOf(h)->other = std::move(other);
}

struct RoutineScheduler::Impl {
    std::vector<std::shared_ptr<RoutineState>> states;
};

RoutineScheduler::RoutineScheduler() : m_impl(std::make_unique<Impl>()) {}
RoutineScheduler::~RoutineScheduler() {
    StopAll();
}

RoutineHandle RoutineScheduler::Start(Component* owner, Routine routine) {
    Routine::Handle handle = routine.Release();
    // An empty routine gives an empty handle, which reports itself as done.
    if (!handle) return {};
    auto state = std::make_shared<RoutineState>();
    if (owner) {
        state->owner = owner->weak_from_this();
        state->ownerRaw = owner;
    }
    handle.promise().state = state.get();
    state->stack.push_back(handle);
    // Registered before its first step, so a stop by owner made during that step reaches it.
    m_impl->states.push_back(state);
    RunSteps(*state);
    return RoutineHandle(state);
}

void RoutineScheduler::ResumeDue(uint64_t frame, double now) {
    // Routines started while resuming are not resumed again this frame.
    const size_t count = m_impl->states.size();
    for (size_t i = 0; i < count; ++i) {
        // The copy keeps the state alive and reachable even if a resumed routine starts another
        // and the vector reallocates.
        std::shared_ptr<RoutineState> state = m_impl->states[i];
        if (state->done) continue;
        // With the owner gone, the routine is ended without being resumed.
        if (state->ownerRaw && state->owner.expired()) {
            state->DestroyFrames();
            state->done = true;
            continue;
        }
        bool due = false;
        // A wait condition that throws ends its routine and leaves the others to continue.
        if (!RunGuarded("routine wait condition", [&] { due = IsDue(*state, frame, now); })) {
            state->DestroyFrames();
            state->done = true;
            continue;
        }
        if (due) RunSteps(*state);
    }
    // Removal waits until after the loop, since erasing earlier would shift the indexes.
    std::erase_if(m_impl->states, [](const auto& s) { return s->done; });
}

void RoutineScheduler::StopOwnedBy(const Component* owner) {
    // Stopped entries stay in the list, so nothing moves if this is called during ResumeDue; a
    // later sweep removes them.
    for (const auto& state : m_impl->states)
        if (state->ownerRaw == owner) RoutineHandle(state).Stop();
}

void RoutineScheduler::StopAll() {
    for (const auto& state : m_impl->states) RoutineHandle(state).Stop();
    // A routine that calls this on itself isn't done yet and stays listed until a later sweep.
    std::erase_if(m_impl->states, [](const auto& s) { return s->done; });
}

size_t RoutineScheduler::RunningCount() const {
    return std::count_if(m_impl->states.begin(), m_impl->states.end(),
                         [](const auto& s) { return !s->done && !s->stopped; });
}

}  // namespace spire
