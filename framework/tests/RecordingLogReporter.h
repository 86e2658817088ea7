#pragma once
// A log reporter for tests that keeps every record reaching it, so a test
// can read what a component logged: group, level and text.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBLogReporter.h"

struct sRecordedLogLine {
    std::string group;
    int32_t level;
    std::string text;
};

class cRecordingLogReporter final : public cXKLogReporter {
public:
    void Report(const cXKLogRecord& record) override {
        lines.push_back({record.GetGroup(), record.GetLevel(), record.GetMessage()});
    }
    std::vector<sRecordedLogLine> lines;
};
