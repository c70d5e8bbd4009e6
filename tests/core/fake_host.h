#pragma once
// A screen without a window for the document: records what the document asks
// of it, maps millimetres from the origin at the document's screen resolution.
#include "core/document.h"
#include "core/document_screen.h"

#include <functional>
#include <string>
#include <vector>

namespace orlenza::test {

class FakeHost : public IDocumentScreen {
public:
    int invalidations = 0;
    int cursor = 0;
    std::vector<std::function<void()>> posted;
    std::string clipboard;
    TModalResult answer = mrNo;
    std::vector<std::string> questions;
    // The documents shown on this screen (the first one's resolution maps).
    std::vector<TdtpDocument*> docs;

    void Attach(TdtpDocument& d) {
        docs.push_back(&d);
        d.SetScreen(this);
    }
    ~FakeHost() override {
        for (TdtpDocument* d : docs)
            if (d->Screen() == this) d->SetScreen(nullptr);
    }

    float Dpm() const { return docs.empty() ? kDefaultDpm : docs.front()->ScreenDpm(); }
    TFloatPoint DocToScreen(TFloatPoint p) const override { return {p.X * Dpm(), p.Y * Dpm()}; }
    TFloatPoint ScreenToDoc(TFloatPoint p) const override { return {p.X / Dpm(), p.Y / Dpm()}; }
    void InvalidateRect(const TRect*) override { ++invalidations; }
    void SetCursor(int c) override { cursor = c; }
    void PostCall(std::function<void()> fn) override { posted.push_back(std::move(fn)); }
    std::string ClipboardText() const override { return clipboard; }
    void SetClipboardText(const std::string& t) override { clipboard = t; }
    TModalResult Ask(const std::string& text, TMsgDlgType, TMsgDlgButtons) override {
        questions.push_back(text);
        return answer;
    }
    void DocumentDestroyed(TdtpDocument& d) override { std::erase(docs, &d); }
    void RunPosted() {
        auto p = std::move(posted);
        posted.clear();
        for (auto& f : p) f();
    }
};

} // namespace orlenza::test
