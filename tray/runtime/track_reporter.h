// The usage-statistics reporter.
#pragma once

#include <functional>
#include <map>
#include <string>

class QZTrackReporter {
public:
    virtual ~QZTrackReporter() = default;

    // Builds one event and sends it on the pool; `done` (may be empty) learns the outcome.
    virtual bool Track(const std::string& event, const std::map<std::string, std::string>& properties,
                       std::function<void(bool)> done) = 0;
};
