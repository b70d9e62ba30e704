// Writes the kept seeds of the fuzz targets from the tests' fixtures (GIF and ICO files made by
// the test helpers, the hub's files, the channel frames): `fuzz_seed_maker <fuzz/corpus>`. Seeds
// of text fixtures (skins, frames, scripts, answers) are kept as files beside these.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "background/gif_testing.h"
#include "common/encrypted_testing.h"
#include "fuzz/fuzz_support.h"
#include "platform/gdi/icon_testing.h"
#include "tray/runtime/hub_testing.h"

namespace fs = std::filesystem;

namespace {

// Builds a corpus tree with one subfolder per fuzz target, from pictures made in memory and from
// hub files written to a temporary program folder and read back. Each group of seeds ends in Seed,
// which resolves its path against g_root, so main has to set that before it calls them. Inputs of
// several files go through Parts first.
fs::path g_root;

// Creates the target's folder when needed and replaces a seed of the same name, so the tool can be
// run again over an existing corpus. Binary mode keeps line feed bytes in pictures unchanged.
void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
    const fs::path dir = g_root / target;
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

// The separator goes between parts only: four parts get three. An empty part keeps its place,
// which matters because the hub target assigns files by position.
std::string Parts(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? fuzz_support::kPartSeparator : "") + parts[i];
    return out;
}

void GifSeeds() {
    using namespace gif_testing;
    GifSpec two;
    two.loops = 2;
    two.frames = {FrameSpec{0, 0, 4, 4, {}, 0, true, 10, 1}, FrameSpec{1, 1, 2, 2, {}, 1, true, 0, 2, 1},
                  FrameSpec{0, 0, 2, 2, {}, 2, true, 20, 3}};
    GifSpec local;
    local.globalTable = false;
    local.aspect = 49;
    // Sixteen values, one for each pixel of a 4 by 4 frame.
    local.frames = {FrameSpec{0, 0, 4, 4, {0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0}, 0, false}};
    GifSpec wide;
    wide.width = 64;
    wide.height = 8;
    wide.frames = {FrameSpec{0, 0, 64, 8, {}, 3, true, 5, 2, 3}};
    int n = 0;
    for (const GifSpec* spec : {&two, &local, &wide}) {
        const std::string gif = MakeGif(*spec);
        // The counter rises here only, so the next call reuses the number and both targets get the
        // same picture under one name: two is fixture-1, local fixture-2, wide fixture-3.
        Seed("gif_player_fuzzer", "fixture-" + std::to_string(++n) + ".gif", gif);
        Seed("picture_fuzzer", "fixture-" + std::to_string(n) + ".gif", gif);
    }
}

void IconSeeds() {
    using namespace gdi_testing;
    const std::string png = SolidPng(16, 1, 0, 0);
    Seed("picture_fuzzer", "solid-16.png", png);
    Seed("picture_fuzzer", "two-entries.ico", Ico({{16, png}, {32, SolidPng(32, 0, 0, 1)}}));
}

// A file that cannot be opened reads as an empty string.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void HubSeeds() {
    testing_support::TempProgramFolder prog;
    kq_fixtures::ScopedKeys keys;
    hub_fixtures::WriteHubFiles(prog, keys);
    const fs::path bin = prog.bin();
    Seed("hub_config_fuzzer", "hub-files",
         Parts({Read(bin / "Config/urlcore.xml"), Read(bin / "Config/market.xml"),
                Read(bin / "Config/domain_url_config_v1.xml"), Read(bin / "Data/Common/set.ini")}));
    std::string proxy;
    // This part is what OpenSealed puts into proxy, while the other three go in as the bytes on
    // disk.
    EncryptedFileReader::OpenSealed(Read(bin / "Data/Common/ProxyData.data"), proxy);
    Seed("client_files_fuzzer", "hub-files",
         Parts({Read(bin / "Data/Common/UserInfo.data"), Read(bin / "Data/Common/UserInfoV2.data"), proxy,
                Read(bin / "Data/Common/u100/SelfSelectStock_System.data")}));
    // The encrypted reader: a sealed image as it is, and texts for the run's own key.
    Seed("encrypted_config_fuzzer", "sealed-image", std::string(1, '\0') + Read(bin / "Data/Common/ProxyData.data"));
    // The leading byte, 0, 1 or 2, differs in each of these three seeds. It is built with a count
    // because a plain literal holding a zero byte would become an empty string.
    Seed("encrypted_config_fuzzer", "urlcore-sealed", std::string(1, '\1') + Read(bin / "Config/urlcore.xml"));
    Seed("encrypted_config_fuzzer", "domains-blocks",
         std::string(1, '\2') + kq_fixtures::PadBlocks(Read(bin / "Config/domain_url_config_v1.xml")));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    GifSeeds();
    IconSeeds();
    HubSeeds();
    return 0;
}
