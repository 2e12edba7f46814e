// tarvelo-converter: converts a GroundTraffic route file into Init.tvo and Objects.tvo.
#include <iostream>
#include <string>
#include <vector>

#include "tools/converter/ConverterConsole.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return tvoconv::RunConverter(args, std::cin, std::cout, std::cerr, tvoconv::PauseFiveSeconds);
}
