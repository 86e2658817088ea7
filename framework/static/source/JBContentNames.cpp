#include "framework/static/h/JBContentNames.h"

#include <cstdio>

bool IsContentLink(std::string_view link) {
    return link.size() > kJBContentLinkScheme.size() && link.starts_with(kJBContentLinkScheme);
}

std::string_view DownloadKindName(uint32_t kind) {
    switch (kind) {
    case kJBDownloadKindKyn:
        return "kyn";
    case kJBDownloadKindLot:
        return "lot";
    case kJBDownloadKindObject:
        return "object";
    default:
        return {};
    }
}

bool IsDownloadAssetTypeLegal(uint32_t kind, std::string_view assetType) {
    const std::string_view name = DownloadKindName(kind);
    return !name.empty() && name == assetType;
}

std::string_view ExchangeAssetKindName(uint32_t kind) {
    return kJBExchangeAssetKinds[kind < kJBExchangeAssetKinds.size() ? kind : 0];
}

std::string_view ExchangeAssetTypeName(uint32_t type) {
    return kJBExchangeAssetTypes[type < kJBExchangeAssetTypes.size() ? type : 0];
}

std::string CharacterUploadFileName(uint32_t characterId) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, kJBCharacterUploadFileFormat, characterId);
    return buffer;
}

namespace {

const std::array<sJBNamedId, kJBContentAreaNames.size()>& AreaIds() {
    static const std::array<sJBNamedId, kJBContentAreaNames.size()> ids = [] {
        std::array<sJBNamedId, kJBContentAreaNames.size()> out{};
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = MakeNamedId(std::string(kJBContentAreaNames[i]).c_str());
        return out;
    }();
    return ids;
}

}  // namespace

sJBNamedId GetContentAreaId(eJBContentArea area) {
    const auto index = static_cast<std::size_t>(area);
    return index < kJBContentAreaNames.size() ? AreaIds()[index] : sJBNamedId{};
}

eJBContentArea FindContentArea(uint64_t key) {
    const auto& ids = AreaIds();
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i].AsKey() == key)
            return static_cast<eJBContentArea>(i);
    return eJBContentArea::kCount;
}
