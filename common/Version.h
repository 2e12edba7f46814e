// The release version of the plugin and the console tools, as --version prints it. The plugin's name
// ("Tarvelo v" + this) is checked against it by the tests, so the two cannot drift apart.
#pragma once

constexpr const char* kTarveloVersion = "1.13.2";
