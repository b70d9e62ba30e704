// Symbols of the host's data-manager libraries stay visible to plug-ins built with hidden
// visibility.
#pragma once

#define VESK_DATAMGR_API __attribute__((visibility("default")))
