// What the data component shows its host. Everything else of the plug-in is hidden.
#pragma once

#define DATACOM_API __attribute__((visibility("default")))
