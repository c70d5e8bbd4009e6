/*
 * Keeps the XML of a mask whose class is unknown. LoadFromXml reads the base fields, records their
 * loaded values and copies every child of the element into a private document. SaveToXml writes
 * those copies back and overwrites only the fields changed since the load. The archive-name hooks
 * walk the same kept copy, so the names listed and renamed are exactly those that the next save
 * writes.
 */
#include "effects/unknown_mask.h"

#include <cstring>

namespace orlenza {

TdtpUnknownMask::TdtpUnknownMask(std::string className) : FClassName(std::move(className)) {}

void TdtpUnknownMask::LoadFromXml(TXmlNode node) {
    TdtpMask::LoadFromXml(node);
    FLoadedEnabled = FEnabled;
    FLoadedFlip = FFlipAlphaChannel;
    FLoadedOperation = FOperation;
    // Cleared first, so a second load does not add to the children kept from the previous element.
    FKept.reset();
    TXmlNode root = FKept.append_child("mask");
    for (TXmlNode c = node.first_child(); c; c = c.next_sibling()) root.append_copy(c);
}

namespace {
void SetOrAdd(TXmlNode node, const char* name, const std::string& text) {
    TXmlNode c = node.child(name);
    if (!c) c = node.append_child(name);
    c.text().set(text.c_str());
}

// Every "ArchiveName" element below node, walked without recursion (kept
// elements come from files and may nest deeply).
template <class F>
void ForEachArchiveName(TXmlNode node, F&& fn) {
    if (!node) return;
    struct Walker : pugi::xml_tree_walker {
        F& Fn;
        explicit Walker(F& f) : Fn(f) {}
        bool for_each(pugi::xml_node& n) override {
            if (n.type() == pugi::node_element && std::strcmp(n.name(), "ArchiveName") == 0) Fn(n);
            return true;
        }
    } walker(fn);
    node.traverse(walker);
}
} // namespace

void TdtpUnknownMask::SaveToXml(TXmlNode node) const {
    TXmlNode kept = FKept.first_child();
    if (!kept) {
        TdtpMask::SaveToXml(node);
        return;
    }
    for (TXmlNode c = kept.first_child(); c; c = c.next_sibling()) node.append_copy(c);
    // Compared with the loaded values, so an untouched field goes out in the text it had in the
    // file.
    if (FEnabled != FLoadedEnabled) SetOrAdd(node, "Enabled", FEnabled ? "true" : "false");
    if (FFlipAlphaChannel != FLoadedFlip) SetOrAdd(node, "FlipAlphaChannel", FFlipAlphaChannel ? "true" : "false");
    if (FOperation != FLoadedOperation) SetOrAdd(node, "Operation", std::to_string(int(FOperation)));
}

void TdtpUnknownMask::AddArchiveResourceNames(std::vector<std::string>& names) const {
    ForEachArchiveName(FKept.first_child(), [&](TXmlNode n) {
        std::string s = n.text().get();
        // Elements with no text name no stream and are left out.
        if (!s.empty()) names.push_back(s);
    });
}

void TdtpUnknownMask::RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) {
    ForEachArchiveName(FKept.first_child(), [&](TXmlNode n) {
        auto it = oldToNew.find(n.text().get());
        // Names missing from the map stay as they are.
        if (it != oldToNew.end()) n.text().set(it->second.c_str());
    });
}

} // namespace orlenza
