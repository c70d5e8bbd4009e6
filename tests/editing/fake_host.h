/*
 * Implements IDocumentHost in memory so a test can drive a view state and then inspect the
 * counters, the last cursor, the clipboard text and the questions asked. Posted calls and timer
 * callbacks are stored, not run; the test fires them itself, through RunPosted or by calling an
 * entry of timers. Ask always returns the preset answer, mrNo unless the test changes it.
 */
#pragma once
// A window without a window: records what the view state asks of it.
#include "editing/host.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orlenza::test {

class FakeWindow : public IDocumentHost {
public:
    TPoint client{800, 600};
    int invalidations = 0;
    int scrollChanges = 0;
    int cursor = 0;
    std::vector<std::function<void()>> posted;
    std::map<int, std::function<void()>> timers;
    int nextTimer = 1;
    std::string clipboard;
    TModalResult answer = mrNo;
    std::vector<std::string> questions;

    TPoint ClientSize() const override { return client; }
    void ScrollStateChanged() override { ++scrollChanges; }
    void InvalidateRect(const TRect*) override { ++invalidations; }
    void SetCursor(int c) override { cursor = c; }
    void PostCall(std::function<void()> fn) override { posted.push_back(std::move(fn)); }
    // The interval is ignored; ids start at 1 and only grow, so stopping an old id never removes a
    // newer timer.
    int StartTimer(int, std::function<void()> fn) override {
        timers[nextTimer] = std::move(fn);
        return nextTimer++;
    }
    void StopTimer(int id) override { timers.erase(id); }
    std::string ClipboardText() const override { return clipboard; }
    void SetClipboardText(const std::string& t) override { clipboard = t; }
    TModalResult Ask(const std::string& text, TMsgDlgType, TMsgDlgButtons) override {
        questions.push_back(text);
        return answer;
    }
    void RunPosted() {
        // The queue is moved out before running, so calls posted while it runs wait for the next
        // RunPosted instead of growing the loop being iterated.
        auto p = std::move(posted);
        posted.clear();
        for (auto& f : p) f();
    }
};

} // namespace orlenza::test
