#include "simhost/SimMain.h"

#include <exception>
#include <iostream>

#include "common/ConsoleOptions.h"
#include "simhost/SimArgs.h"
#include "simhost/SimPeers.h"
#include "simhost/SimPluginModule.h"
#include "simhost/SimRunner.h"

#if defined(_WIN32)
#include "simhost/preview/PreviewPage.h"
#endif

int TarveloSimMain(const std::vector<std::string>& vctArgList, std::ostream& out, std::ostream& err,
                   const PreviewWriter& fnWriter) {
    SimArgs args;
    try {
        args = ParseSimArgs(vctArgList);
    } catch (const SimArgsError& error) {
        return tvocli::ReportUsageError(SimProgram(), error.what(), err);
    }
    if (args.bHelp) {
        out << SimUsage() << std::flush;
        return 0;
    }
    if (args.bVersion) {
        out << tvocli::VersionText(SimProgram()) << std::flush;
        return 0;
    }
    if (args.strPlugin.empty()) {
        args.strPlugin = SimPluginModule::DefaultPath();
    }
    try {
        SimPluginModule module(args.strPlugin);
        // The other plugins are loaded before the run starts, as X-Plane loads every plugin before it
        // starts the first.
        // A plugin named on the command line must load; one that a package carries is left out with a
        // warning when it cannot, as X-Plane goes on without it.
        SimPeerModules peers;
        peers.Load(args.vctExtraPlugins, args.strPlugin, err, true);
        if (!args.bNoPeers) {
            peers.Load(FindPackagePlugins(args.strRoot), args.strPlugin, err, false);
        }
        SimRunner runner(args, module.EntryPoints(), fnWriter);
        runner.SetPeers(peers.Entries());
        int status = runner.Run(out, err);
        out.flush();
        return status;
    } catch (const SimPluginLoadError& error) {
        err << "tarvelo-sim: " << error.what() << '\n';
        return 1;
    } catch (const std::exception& error) {
        err << "tarvelo-sim: unexpected error: " << error.what() << '\n';
        return 3;
    }
}

#if defined(_WIN32)
TVO_SIM_MAIN_API int TarveloSimMainUtf8(int argc, const char* const* argv) {
    try {
        return TarveloSimMain(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr,
                              WritePreviewPage);
    } catch (...) {
        // Nothing may unwind into the program on the other side of the DLL boundary.
        return 3;
    }
}
#endif
