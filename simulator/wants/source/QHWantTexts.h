#pragma once
// The text of a want instance (its GetText).

#include <string>

class cIQHWantInstance;

void QHBuildWantText(cIQHWantInstance& instance, std::string& out, bool withPoints, char separator1,
                     char separator2);
