// The machine's trust store for TLS: the system's certificate store, or a CA file set for
// the process (tests point it at their own CA). There is no switch that turns checks off.
#pragma once

#include <string>

namespace win {

// Path of a PEM file with the trusted CAs; empty means the system store. Initially the value
// of VESK_CA_FILE when set.
std::string TrustedCaFile();
void SetTrustedCaFile(const std::string& pemPath);

}  // namespace win
