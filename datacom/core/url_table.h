// The URL table "Config//urlcom.xml" beside the host's executable (plain or its encrypted
// ".kq" twin): groups of keys whose texts are the families' addresses.
#pragma once

#include <string>

#include "datacom/core/business_manager.h"

// The table's path: the host's program folder, never the current directory.
std::wstring UrlConfigPath();
// Adds the file's groups and keys to `table` (a repeated group adds its keys, a repeated key
// keeps the later text). True when the file loaded, has a "root" and gave at least one group.
bool LoadUrlConfig(UrlTable& table);
