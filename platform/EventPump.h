#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace platform {

// The message pump that every wait of the receiving program is written on:
//   start = pump.TickCount();
//   do { pump.WaitForEvents(rest); } while (elapsed <= ms && !Closing);
// Same time-outs as a busy loop, without burning a core.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Handles every pending event once and returns (never blocks).
    virtual void Dispatch() = 0;
    // Blocks until an event arrives or maxMs have passed, then handles what is pending.
    // maxMs <= 0 behaves like Dispatch().
    virtual void WaitForEvents(int maxMs) = 0;
    // Milliseconds since an arbitrary start, monotonic.
    virtual int64_t TickCount() const = 0;
};

// The real pump: the Qt event loop of the calling (UI) thread.
class QtEventPump : public EventPump {
public:
    QtEventPump();
    ~QtEventPump() override;
    void Dispatch() override;
    void WaitForEvents(int maxMs) override;
    int64_t TickCount() const override;

private:
    std::unique_ptr<QTimer> bound_;
};

// Virtual time for tests: events are scripted at virtual instants; a wait jumps straight to the
// next scripted event (or to its time-out), so a 30 s modem time-out takes microseconds.
class VirtualPump : public EventPump {
public:
    using Event = std::function<void()>;
    // Runs `event` during the first dispatch at or after virtual time `at` (ms).
    void At(int64_t at, Event event);
    void After(int64_t delayMs, Event event) { At(now_ + delayMs, std::move(event)); }
    // Runs `event` during the next dispatch.
    void Post(Event event) { At(now_, std::move(event)); }
    // Called on every dispatch, after the due events (a form or a fake device may hang off it).
    void SetOnDispatch(Event hook) { onDispatch_ = std::move(hook); }

    void Dispatch() override;
    void WaitForEvents(int maxMs) override;
    int64_t TickCount() const override { return now_; }
    // Moves virtual time forward (for code that counts on time passing between dispatches).
    void Advance(int64_t ms) { now_ += ms; }
    int64_t Now() const { return now_; }
    bool HasPending() const { return !events_.empty(); }
    uint64_t DispatchCount() const { return dispatches_; }

private:
    int64_t now_ = 0;
    uint64_t sequence_ = 0;
    uint64_t dispatches_ = 0;
    std::map<std::pair<int64_t, uint64_t>, Event> events_;
    Event onDispatch_;
};

} // namespace platform
