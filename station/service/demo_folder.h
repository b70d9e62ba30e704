// The files of a program folder for the demo user against the stand-in service: the tray
// program's configuration, the main client's user files and self-selected list, and a switches
// file that keeps the demo from registering itself to start with the login.
#pragma once

#include <filesystem>
#include <string>

#include "station/service/stand_in.h"

namespace stand_in {

// "Config/urlcore.xml": every address the tray program reads, pointing at `urls`.
std::string UrlConfig(const Endpoints& urls);
// "Config/promotescript.xml": the script that turns the stand-in's case-stock messages into
// records.
std::string PromoteScript();
// "Data/Common/<user>/SelfSelectStock_System.data": the demo stocks in one ordinary group.
std::string SelfSelectedList();
// "Data/Common/UserInfo.data" and "UserInfoV2.data" as the main client writes them.
std::string UserInfoFile();
std::string UserInfoV2File();

// Writes every file below `folder` (folders made as needed), replacing what was there. False
// with a reason when a file could not be written.
bool WriteDemoFolder(const std::filesystem::path& folder, const Endpoints& urls, std::string& error);

}  // namespace stand_in
