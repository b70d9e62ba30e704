// VeskStation: the stand-in main client. Loads the data component, sends one window request or
// asks one synchronous name, prints what arrives and shuts down as the main client does.
//
//   VeskStation [--program-folder DIR] [--plugin PATH] [--wait-ms N] request ID [name=value ...]
//   VeskStation [--program-folder DIR] [--plugin PATH] sync NAME
//   VeskStation [--program-folder DIR]      the channel with the tray program until it is ended
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/win/files.h"
#include "station/host/family_requests.h"
#include "station/host/station.h"
#include "station/host/station_ipc_peer.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: VeskStation [--program-folder DIR] [--plugin PATH] [--wait-ms N] request ID "
                 "[name=value ...]\n"
                 "       VeskStation [--program-folder DIR] [--plugin PATH] sync NAME\n"
                 "       VeskStation [--program-folder DIR] ipc 'STEP;STEP...'\n"
                 "       VeskStation [--program-folder DIR]\n");
    return 2;
}

std::string DefaultPlugin() {
    return WideToUtf8(win::ProgramFolder()) + "/libVeskDataCom.so";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string plugin;
    long waitMs = 10000;
    size_t i = 0;
    for (; i + 1 < args.size() && args[i].rfind("--", 0) == 0; i += 2) {
        if (args[i] == "--program-folder") {
            win::SetProgramFolder(Utf8ToWide(args[i + 1]));
        } else if (args[i] == "--plugin") {
            plugin = args[i + 1];
        } else if (args[i] == "--wait-ms") {
            waitMs = std::strtol(args[i + 1].c_str(), nullptr, 10);
        } else {
            return Usage();
        }
    }
    // Started as the tray program starts the main client: its side of the channel, until ended.
    if (i == args.size()) return RunStationIpcClient();
    if (i + 2 > args.size()) return Usage();
    const std::string command = args[i];
    const std::string target = args[i + 1];
    const std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 2, args.end());

    // The tray program's channel needs no plug-in.
    if (command == "ipc") return RunStationIpcScript(target);

    Station station;
    std::string error;
    if (!station.LoadPlugin(plugin.empty() ? DefaultPlugin() : plugin, &error)) {
        std::fprintf(stderr, "VeskStation: cannot load the data component: %s\n", error.c_str());
        return 1;
    }

    int status = 0;
    if (command == "request") {
        char* end = nullptr;
        const long id = std::strtol(target.c_str(), &end, 10);
        RequestArgs requestArgs;
        std::string bad;
        if (*end != '\0' || !ParseRequestArgs(rest, requestArgs, &bad)) {
            std::fprintf(stderr, "VeskStation: bad request argument %s\n",
                         bad.empty() ? target.c_str() : bad.c_str());
            return 2;
        }
        std::shared_ptr<void> params;
        if (const FamilyRequest* known = FindFamilyRequest(static_cast<int>(id));
            known && known->makeParams) {
            params = known->makeParams(requestArgs);
            if (!params) {
                std::fprintf(stderr, "VeskStation: bad parameters for %ld\n", id);
                return 2;
            }
        }
        if (!station.SendRequest(static_cast<int>(id), params.get())) {
            std::printf("request=%ld refused\n", id);
            status = 1;
        } else if (!station.WaitForNotifications(1, std::chrono::milliseconds(waitMs))) {
            std::printf("request=%ld no answer\n", id);
            status = 1;
        }
        for (const StationNotification& n : station.Notifications()) {
            std::printf("%s\n", DescribeNotification(n.messageId, n.requestId, n.value, n.packaged).c_str());
        }
    } else if (command == "sync") {
        // A known name is asked with its family's message, and its answer is printed.
        const FamilySync* known = FindFamilySync(target);
        std::shared_ptr<QZAsyncMessage> message =
            known ? known->makeMessage() : std::make_shared<QZAsyncMessage>();
        const bool answer = station.AskSync(target, message);
        const std::string detail = known ? " " + known->describe(message) : std::string();
        message.reset();  // it holds the plug-in's response: gone before the plug-in is
        std::printf("sync=%s answer=%s%s\n", target.c_str(), answer ? "true" : "false", detail.c_str());
        status = answer ? 0 : 1;
    } else {
        return Usage();
    }
    std::fflush(stdout);
    station.Shutdown();
    return status;
}
