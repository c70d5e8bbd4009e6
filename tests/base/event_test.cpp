// Events with a slot and subscriptions: order, cancelling (also from inside a
// handler), subscribing while firing, and subscriptions that outlive their event.
#include "base/event.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace orlenza {
namespace {

TEST(Event, SlotFirstThenSubscribersInOrderUntilCancelled) {
    TEvent<int> ev;
    EXPECT_FALSE(ev);
    std::string log;
    ev = [&](int v) { log += "slot" + std::to_string(v) + " "; };
    TSubscription a = ev.Subscribe([&](int v) { log += "a" + std::to_string(v) + " "; });
    TSubscription b = ev.Subscribe([&](int v) { log += "b" + std::to_string(v) + " "; });
    ev(1);
    EXPECT_EQ(log, "slot1 a1 b1 ");
    a.Reset();
    ev = nullptr;
    log.clear();
    ev(2);
    EXPECT_EQ(log, "b2 ");
    EXPECT_TRUE(ev);
    {
        TSubscription moved = std::move(b);
        EXPECT_FALSE(b.Active());
    } // cancelled with the object that holds it
    EXPECT_FALSE(ev);
    log.clear();
    ev(3);
    EXPECT_EQ(log, "");
}

TEST(Event, HandlersMayChangeTheEventWhileItFires) {
    TEvent<> ev;
    std::string log;
    TSubscription self, other, late;
    self = ev.Subscribe([&] {
        log += "self ";
        self.Reset(); // cancels itself while it runs
        other.Reset();
        late = ev.Subscribe([&] { log += "late "; });
        ev = nullptr; // and clears the slot
    });
    other = ev.Subscribe([&] { log += "other "; });
    ev = [&] { log += "slot "; };
    ev();
    EXPECT_EQ(log, "slot self "); // "other" was cancelled before its turn, "late" waits
    log.clear();
    ev();
    EXPECT_EQ(log, "late ");
}

TEST(Event, SubscriptionOutlivesItsEvent) {
    auto ev = std::make_unique<TEvent<const std::string&>>();
    int calls = 0;
    TSubscription s = ev->Subscribe([&](const std::string&) { ++calls; });
    (*ev)("x");
    ev->Clear();
    (*ev)("y");
    EXPECT_EQ(calls, 1);
    TSubscription t = ev->Subscribe([&](const std::string&) { ++calls; });
    ev.reset();
    t.Reset(); // the event is gone: nothing to cancel, nothing breaks
    s.Reset();
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace orlenza
