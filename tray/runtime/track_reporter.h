// The usage-statistics reporter: each event is one "track" JSON object with the user's and the
// installation's values, sent Base64-encoded as the form field "data" in an unsigned POST to
// [stat] url, on the pool.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class QZDataCenter;

class QZTrackReporter {
public:
    // Collects the device facts once (hardware and IP address, system name and version, the
    // install channel of "channel_reffer.ini", the primary screen's size).
    explicit QZTrackReporter(QZDataCenter* hub);
    virtual ~QZTrackReporter() = default;
    QZTrackReporter(const QZTrackReporter&) = delete;
    QZTrackReporter& operator=(const QZTrackReporter&) = delete;

    // Builds the event on the calling thread and queues its POST. `done` (may be empty) gets
    // false at once when nothing can be sent (no event name, hub or URL), else on the worker
    // true only for a completed transfer with status 200. The result is whether it was queued.
    virtual bool Track(const std::string& event, const std::map<std::string, std::string>& properties,
                       std::function<void(bool)> done);
    // "data=" and the form-encoded Base64 of the written event; false without a hub.
    bool BuildEventBody(const std::string& event, const std::map<std::string, std::string>& properties,
                        std::string& body) const;

protected:
    // For test doubles: no hub and no device facts.
    QZTrackReporter() = default;

private:
    QZDataCenter* hub = nullptr;
    std::string macText;
    std::string ipText;
    std::string osName;
    std::string osVersion;
    std::string channel;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
};
