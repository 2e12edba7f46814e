// tarvelo-sim: the headless host. Loads the built plugin and runs it in the stand-in simulator, as the
// simulator would, for the demo and the black-box checks. The command line is described in SimArgs.h.
#include <iostream>
#include <string>
#include <vector>

#include "simhost/SimArgs.h"
#include "simhost/SimPluginModule.h"
#include "simhost/SimRunner.h"

int main(int argc, char** argv) {
    SimArgs args;
    try {
        args = ParseSimArgs(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const SimArgsError& error) {
        std::cerr << "tarvelo-sim: " << error.what() << '\n';
        return 2;
    }
    if (args.bHelp) {
        std::cout << SimUsage();
        return 0;
    }
    if (args.strPlugin.empty()) {
        args.strPlugin = SimPluginModule::DefaultPath();
    }
    try {
        SimPluginModule module(args.strPlugin);
        SimRunner runner(args, module.EntryPoints());
        int status = runner.Run(std::cout, std::cerr);
        std::cout.flush();
        return status;
    } catch (const SimPluginLoadError& error) {
        std::cerr << "tarvelo-sim: " << error.what() << '\n';
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "tarvelo-sim: unexpected error: " << error.what() << '\n';
        return 3;
    }
}
