// tarvelo-generator: converts routes drawn with WED's shape tool (doc.osm) into Init.tvo and Objects.tvo.
#include <iostream>
#include <string>
#include <vector>

#include "tools/generator/GeneratorConsole.h"
#include "tools/generator/Platform.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::filesystem::path logFile;
    try {
        logFile = tvogen::ExecutableFolder() / tvogen::kLogFileName;
    } catch (const std::exception& error) {
        std::cerr << "tarvelo-generator: " << error.what() << "\n";
        return 1;
    }
    return tvogen::RunGenerator(args, std::cin, std::cout, std::cerr, logFile, tvogen::ClearConsole);
}
