#pragma once
// Events several listeners can follow. An event has its own slot, set by
// assignment (doc.OnPageChanged = handler; = nullptr clears it), which is
// what the program's main window uses, and any number of subscriptions:
//
//     TSubscription s = doc.OnPageChanged.Subscribe([this](TdtpPage* p) { ... });
//
// The handler runs until s is destroyed or reset; a subscription may outlive
// its event (it then does nothing). Firing calls the slot first, then the
// subscribers in the order they subscribed. A handler may subscribe, cancel
// subscriptions (its own too) or reassign the slot while the event fires:
// cancelled handlers are not called any more, new ones from the next firing
// on. Exceptions of a handler propagate to whoever fired the event. Events
// belong to one thread (the interface thread).
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orlenza {

// Ends a subscription when destroyed or reset. Movable, not copyable.
class TSubscription {
public:
    TSubscription() = default;
    explicit TSubscription(std::function<void()> cancel) : FCancel(std::move(cancel)) {}
    TSubscription(TSubscription&& o) noexcept : FCancel(std::exchange(o.FCancel, nullptr)) {}
    TSubscription& operator=(TSubscription&& o) noexcept {
        if (this != &o) {
            Reset();
            FCancel = std::exchange(o.FCancel, nullptr);
        }
        return *this;
    }
    TSubscription(const TSubscription&) = delete;
    TSubscription& operator=(const TSubscription&) = delete;
    ~TSubscription() { Reset(); }

    void Reset() noexcept {
        if (auto cancel = std::exchange(FCancel, nullptr)) cancel();
    }
    bool Active() const { return bool(FCancel); }

private:
    std::function<void()> FCancel;
};

template <class... Args>
class TEvent {
public:
    using THandler = std::function<void(Args...)>;

    TEvent() : FState(std::make_shared<TState>()) {}
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    // The event's own slot.
    TEvent& operator=(THandler fn) {
        FState->Slot = fn ? std::make_shared<THandler>(std::move(fn)) : nullptr;
        return *this;
    }
    TEvent& operator=(std::nullptr_t) {
        FState->Slot = nullptr;
        return *this;
    }

    // Drops the slot and every subscription (the object that fires the event
    // is going away).
    void Clear() {
        FState->Slot = nullptr;
        for (auto& e : FState->Handlers) e.Fn = nullptr;
        FState->Live = 0;
        if (FState->Firing == 0) FState->Compact();
    }

    [[nodiscard]] TSubscription Subscribe(THandler fn) {
        if (!fn) return {};
        uint64_t id = FState->NextId++;
        FState->Handlers.push_back({id, std::make_shared<THandler>(std::move(fn))});
        ++FState->Live;
        std::weak_ptr<TState> weak = FState;
        return TSubscription([weak, id] {
            if (auto state = weak.lock()) state->Remove(id);
        });
    }

    // True when the slot is set or anyone subscribed.
    explicit operator bool() const { return FState->Slot || FState->Live > 0; }

    void operator()(Args... args) const {
        // The state and each handler are held while they run, so a handler
        // that clears the slot or cancels itself does not destroy itself.
        std::shared_ptr<TState> state = FState;
        if (std::shared_ptr<THandler> slot = state->Slot) (*slot)(args...);
        if (state->Handlers.empty()) return;
        ++state->Firing;
        struct TDone {
            TState& s;
            ~TDone() {
                if (--s.Firing == 0) s.Compact();
            }
        } done{*state};
        const size_t n = state->Handlers.size(); // subscribed while firing: next time
        for (size_t i = 0; i < n; ++i) {
            if (!state->Handlers[i].Fn) continue;
            std::shared_ptr<THandler> fn = state->Handlers[i].Fn;
            (*fn)(args...);
        }
    }

private:
    struct TEntry {
        uint64_t Id;
        std::shared_ptr<THandler> Fn; // null once cancelled
    };
    struct TState {
        std::shared_ptr<THandler> Slot;
        std::vector<TEntry> Handlers;
        uint64_t NextId = 1;
        int Firing = 0;
        size_t Live = 0;

        TState() = default;
        void Remove(uint64_t id) {
            for (auto& e : Handlers)
                if (e.Id == id && e.Fn) {
                    e.Fn = nullptr;
                    --Live;
                    break;
                }
            if (Firing == 0) Compact();
        }
        void Compact() {
            std::erase_if(Handlers, [](const TEntry& e) { return !e.Fn; });
        }
    };
    std::shared_ptr<TState> FState;
};

} // namespace orlenza
