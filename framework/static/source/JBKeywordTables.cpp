#include "framework/static/h/JBKeywordTables.h"

bool LookupKeyword(std::span<const sJBKeyword> table, std::string_view keyword, uint32_t* value) {
    for (const sJBKeyword& entry : table)
        if (entry.keyword == keyword) {
            if (value)
                *value = entry.value;
            return true;
        }
    return false;
}

std::string_view KeywordForValue(std::span<const sJBKeyword> table, uint32_t value) {
    for (const sJBKeyword& entry : table)
        if (entry.value == value)
            return entry.keyword;
    return {};
}

bool LookupSkeletonScale(std::string_view skeleton, float* factor) {
    for (const sJBSkeletonScale& entry : kJBSkeletonScales)
        if (entry.skeleton == skeleton) {
            if (factor)
                *factor = entry.factor;
            return true;
        }
    return false;
}
