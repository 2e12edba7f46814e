// The whole tarvelo-sim program behind its main(): arguments (UTF-8, without the program name) in, exit
// status out, reports on out and err.
//
// On Windows the program is split like the simulator: XPLM_64.dll holds the stand-in simulator and this
// function, exported as TarveloSimMainUtf8, and tarvelo-sim.exe only converts its wide command line and
// calls it. So the plugin and the program share one simulator, and no C++ object crosses a DLL boundary.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "simhost/SimRecording.h"

// writer writes the --html page; without one --html is refused with a one-line reason. On Windows the
// DLL's TarveloSimMainUtf8 hands in the page writer, which it carries with the plugin's model.
int TarveloSimMain(const std::vector<std::string>& vctArgs, std::ostream& out, std::ostream& err,
                   const PreviewWriter& fnWriter = {});

#if defined(_WIN32)
#if defined(TVO_XPLM_STATIC)
#define TVO_SIM_MAIN_API extern "C"
#elif defined(TVO_XPLM_EXPORTS)
#define TVO_SIM_MAIN_API extern "C" __declspec(dllexport)
#else
#define TVO_SIM_MAIN_API extern "C" __declspec(dllimport)
#endif
// argv holds argc UTF-8 arguments after the program name.
TVO_SIM_MAIN_API int TarveloSimMainUtf8(int argc, const char* const* argv);
#endif
