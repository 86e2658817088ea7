#include "framework/static/h/JBMaterialNames.h"

#include "framework/system/h/XKRandom.h"

std::string_view LotHighlightName(uint32_t kind, bool placementOK) {
    if (!placementOK)
        return kJBNotOKLotHighlight;
    switch (kind) {
    case kJBLotKindCommunity:
        return kJBCommunityLotHighlight;
    case kJBLotKindDorm:
        return kJBDormLotHighlight;
    default:
        return kJBResidentialLotHighlight;
    }
}

std::string_view TerrainToolModeName(uint32_t mode) {
    return mode < kJBTerrainToolModeNames.size() ? kJBTerrainToolModeNames[mode]
                                                 : std::string_view();
}

cXKRandom& GetTerrainToolRandom() {
    static cXKRandom random(-1);
    return random;
}

bool TerrainTextureSuffix(std::string_view type, std::string_view* suffix) {
    for (const sJBTerrainType& entry : kJBTerrainTypes)
        if (entry.name == type) {
            if (suffix)
                *suffix = entry.textureSuffix;
            return true;
        }
    return false;
}
