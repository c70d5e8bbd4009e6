#pragma once
// TdtpUnknownEffect: an effect whose class this program does not know (a
// file of another version, or an effect not built yet). It keeps the element
// it was loaded from and writes it back unchanged, so a save loses nothing;
// it draws nothing. The archive streams its resources name ("ArchiveName"
// elements anywhere inside) travel with it through copies and undo.
#include "effects/effect.h"

#include <pugixml.hpp>

namespace orlenza {

class TdtpUnknownEffect : public TdtpEffect {
public:
    explicit TdtpUnknownEffect(std::string className);

    const char* ClassName() const override { return FClassName.c_str(); }
    std::unique_ptr<TdtpEffect> NewInstance() const override {
        return std::make_unique<TdtpUnknownEffect>(FClassName);
    }
    // Whether an element was kept (anything was loaded).
    bool HasKeptXml() const { return bool(FKept.first_child()); }

    // The table's values, and a copy of every child of the element.
    void LoadFromXml(TXmlNode node) override;
    // The kept children as they were, with "Enabled" and "Source" updated
    // when they were changed since; without a kept element the base form.
    void SaveToXml(TXmlNode node) const override;
    void AddArchiveResourceNames(std::vector<std::string>& names) const override;
    void RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) override;
    // It draws nothing.
    bool MaintainsContent() const override { return true; }

private:
    std::string FClassName;
    pugi::xml_document FKept;
    bool FLoadedEnabled = false;
    int FLoadedSource = -2;
};

} // namespace orlenza
