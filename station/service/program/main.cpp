// VeskService: the local stand-in of the advisory service.
//
//   VeskService [--quiet] [--demo-folder DIR]
//
// Prints its addresses, one per line ("http <url>", "quote <url>", "push <url>"), then "ready",
// and serves until SIGTERM or SIGINT. --demo-folder writes the demo user's program files into
// DIR, pointing at this service, before "ready". --quiet sends quotes every few seconds and no
// pushes.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "station/service/demo_folder.h"
#include "station/service/stand_in.h"

int main(int argc, char** argv) {
    stand_in::Options options;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quiet") == 0) {
            options.quiet = true;
        } else if (std::strcmp(argv[i], "--demo-folder") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--quiet] [--demo-folder DIR]\n", argv[0]);
            return 2;
        }
    }
    // Held back in every thread, taken below by the main thread alone. SIGINT only when it is not
    // ignored: started in the background of a script, the service ends when the script says so
    // (after the tray program it serves has ended), not on the terminal's Ctrl-C.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    struct sigaction interrupt {};
    if (sigaction(SIGINT, nullptr, &interrupt) == 0 && interrupt.sa_handler != SIG_IGN) sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    stand_in::StandInService service(options);
    const stand_in::Endpoints urls = service.Urls();
    if (!folder.empty()) {
        std::string error;
        if (!stand_in::WriteDemoFolder(folder, urls, error)) {
            std::fprintf(stderr, "VeskService: %s\n", error.c_str());
            return 1;
        }
    }
    service.Start();
    std::printf("http %s\nquote %s\npush %s\nready\n", urls.http.c_str(), urls.quoteWs.c_str(), urls.pushWs.c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&ending, &signal);
    service.Stop();
    const stand_in::StandInService::Counts sent = service.Sent();
    std::fprintf(stderr, "VeskService: stopped after %zu quote frames, %zu movements, %zu case stocks\n",
                 sent.quoteFrames, sent.movements, sent.caseStocks);
    return 0;
}
