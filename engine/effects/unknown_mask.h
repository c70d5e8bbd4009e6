#pragma once
// TdtpUnknownMask: a mask whose class this program does not know (a file of
// another version). It paints like a plain TdtpMask (coverage 0, or 255 with
// FlipAlphaChannel) but keeps the element it was loaded from and writes it
// back unchanged, so a save loses nothing. The archive streams its resources
// name ("ArchiveName" elements anywhere inside) travel with it.
#include "effects/mask.h"

#include <pugixml.hpp>

namespace orlenza {

class TdtpUnknownMask : public TdtpMask {
public:
    explicit TdtpUnknownMask(std::string className);

    const char* ClassName() const override { return FClassName.c_str(); }
    std::unique_ptr<TdtpMask> NewInstance() const override { return std::make_unique<TdtpUnknownMask>(FClassName); }
    bool HasKeptXml() const { return bool(FKept.first_child()); }

    // The table's values, and a copy of every child of the element.
    void LoadFromXml(TXmlNode node) override;
    // The kept children as they were, with "Enabled", "FlipAlphaChannel" and
    // "Operation" updated when they were changed since; without a kept
    // element the base form.
    void SaveToXml(TXmlNode node) const override;
    void AddArchiveResourceNames(std::vector<std::string>& names) const override;
    void RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) override;

private:
    std::string FClassName;
    pugi::xml_document FKept;
    bool FLoadedEnabled = false, FLoadedFlip = false;
    TdtpMaskOperation FLoadedOperation = moMultiply;
};

} // namespace orlenza
